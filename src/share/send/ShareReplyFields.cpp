// The reading half of ShareReplies.h: the members of a reply, and the text of a failure. No
// alert, store or network here, so the fuzz target runs these on their own.

#include <charconv>
#include <string>
#include <system_error>

#include "share/send/ShareReplies.h"
#include "kit/Utf8.h"

namespace share::replies {

std::string errorMessage(long long code, const std::string& message) {
  return "错误码:" + std::to_string(code) + " \n信息:" + message;
}

// The lenient reader: stoll skips leading blanks and ignores what follows the digits, so "12abc"
// gives 12. Text without digits, or too large for a long long, throws and gives 0. A caller that
// must tell 0 from absent needs exactIntegerOf.
long long integerOf(const kit::Value& reply, const char* key) {
  const auto* value = reply.find(key);
  if (!value) return 0;
  if (auto n = value->asInteger()) return *n;
  if (const auto* s = value->asString()) {
    try {
      return std::stoll(*s);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// A member that is absent or is no string gives an empty text; a number is not converted.
std::string stringOf(const kit::Value& reply, const char* key) {
  const auto* value = reply.find(key);
  const auto* s = value ? value->asString() : nullptr;
  return s ? *s : std::string();
}

std::optional<long long> exactIntegerOf(const kit::Value& reply, const char* key) {
  const auto* value = reply.find(key);
  if (!value) return std::nullopt;
  if (auto n = value->asInteger()) return *n;
  const auto* s = value->asString();
  if (!s || s->empty()) return std::nullopt;
  long long n = 0;
  const char* end = s->data() + s->size();
  // from_chars skips no blanks and takes no plus sign: "-23" reads as -23, but " 5" and "+5" fail.
  // For "0x" it stops at the x, short of `end`, and a number out of range sets `error`; both give
  // nothing.
  const auto [stop, error] = std::from_chars(s->data(), end, n);
  if (error != std::errc() || stop != end) return std::nullopt;
  return n;
}

bool sinaSaysPosted(const kit::Value& result) {
  const kit::Value* id = result.find("id");
  if (!id || id->isNull()) return false;
  // Presence is tested apart from the value: an absent error_code is fine, but one that is there
  // and unreadable gives an empty optional, which does not equal 0, and so counts as failure.
  return !result.find("error_code") || exactIntegerOf(result, "error_code") == 0;
}

bool tencentSaysPosted(const kit::Value& reply) {
  // An absent or unreadable ret is an empty optional, which differs from 0, so it fails here too.
  if (exactIntegerOf(reply, "ret") != 0) return false;
  return !reply.find("errcode") || exactIntegerOf(reply, "errcode") == 0;
}

bool qzoneSaysShared(const kit::Value& reply) { return exactIntegerOf(reply, "ret") == 0; }

std::string replyForLog(const kit::Value& reply) {
  std::string text = reply.toJson();
  if (text.size() <= kLoggedReplyBytes) return text;
  const std::size_t whole = text.size();
  // `whole` is taken before this cut so that the note can state the original length. The note is
  // added after the cut, so the line may run past kLoggedReplyBytes.
  text.resize(kit::characterStart(text, kLoggedReplyBytes));
  return text + "... (" + std::to_string(whole) + " bytes)";
}

}  // namespace share::replies
