/*
 * Turns reply bytes into a result, an error, both or neither. The body is first brought to UTF-8,
 * then compared with the bare words true and false, and after that read as JSON. A JSON map is
 * searched for error keys in a fixed order, so the first match decides the code.
 */
#include "partners/qq-connect/TencentReplyParser.h"

#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    // i is below the size here, so the subtraction cannot wrap.
    if (extra > text.size() - i - 1) return false;  // cut short
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length. The bytes C0 80 decode to 0 with one extra
    // byte, below 0x80, so this overlong form is refused; so are surrogates.
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> fromGb18030(std::string_view body) {
  iconv_t converter = iconv_open("UTF-8", "GB18030");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A GB 18030 character becomes at most four bytes of UTF-8, so a single iconv call has room for
  // the whole body.
  std::string out(body.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(body.data());
  std::size_t inLeft = body.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  // outLeft counts the unused bytes: a two-byte body gets a buffer of 12, and if 3 are written, 9
  // are left and the text is cut to 3.
  out.resize(out.size() - outLeft);
  return out;
}

TencentError replyError(int code, kit::Dictionary userInfo) {
  return TencentError{kTencentErrorDomain, code, std::move(userInfo)};
}

}  // namespace

std::optional<std::string> tencentReplyText(std::string_view body) {
  if (isValidUtf8(body)) return std::string(body);
  return fromGb18030(body);
}

TencentParsedReply tencentParseReply(std::string_view body, bool wantsError) {
  const auto text = tencentReplyText(body);
  if (!text) return {};
  if (*text == "true") return {kit::Value(kit::Dictionary{{"result", "true"}}), std::nullopt};
  if (*text == "false") {
    if (!wantsError) return {};
    return {std::nullopt, replyError(kTencentReplyErrorCode, {{"error_msg", "This operation can not be completed"}})};
  }
  auto parsed = kit::Value::fromJson(*text);
  if (!parsed) return {};  // no JSON: the raw body is the result
  const kit::Dictionary* map = parsed->asDictionary();
  if (!map) return {std::move(*parsed), std::nullopt};
  if (map->contains("error")) {
    if (!wantsError) return {};
    return {std::nullopt, replyError(kTencentReplyErrorCode, *map)};
  }
  if (const kit::Value* code = parsed->find("error_code")) {
    if (!wantsError) return {};
    // The code may come as a number or as text: "12" gives 12, and text that does not start with a
    // number gives 0.
    long long number = code->asInteger().value_or(0);
    if (const std::string* textCode = code->asString()) number = std::atoll(textCode->c_str());
    return {std::nullopt, replyError(static_cast<int>(number), *map)};
  }
  if (wantsError && (map->contains("error_msg") || map->contains("error_reason"))) {
    // The error copies the map before parsed is moved from, because map points into parsed.
    TencentError error = replyError(kTencentReplyErrorCode, *map);
    return {std::move(*parsed), std::move(error)};
  }
  return {std::move(*parsed), std::nullopt};
}
