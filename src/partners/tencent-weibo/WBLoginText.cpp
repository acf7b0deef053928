// The texts of the app log-in: version order, result codes, the request text and reading a reply.
#include <charconv>
#include <sstream>

#include "partners/tencent-weibo/TMEncryption.h"
#include "partners/tencent-weibo/WBDataManager.h"

namespace WBDataManager {
namespace {

// Keeps empty lines, because the reply's fields are found by their position: "a\n\nb" gives "a",
// "" and "b". Even an empty text gives one empty line, so lines[0] exists.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    // On the last line end is npos; the count is then larger than what remains, and substr stops
    // at the end of the text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Reads digits up to the first other character: "12b" gives 12. Text without a leading number, or
// a number too large for the type, leaves the 0.
long long leadingInteger(const std::string& text) {
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

// Compares number by number, not as text: for "3.10" against "3.9.5" the 3s are equal, then 10
// beats 9 and the result is 1.
int compareVersion(const std::string& a, const std::string& b) {
  auto components = [](const std::string& text) {
    std::vector<long long> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '.');) parts.push_back(leadingInteger(part));
    // getline yields no part for an empty text or after a final dot, so the missing component is
    // added as 0: "3." becomes 3, 0.
    if (text.empty() || text.back() == '.') parts.push_back(0);
    return parts;
  };
  const auto first = components(a);
  const auto second = components(b);
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (i >= second.size()) return first[i] > 0 ? 1 : 0;
    if (first[i] != second[i]) return first[i] > second[i] ? 1 : -1;
  }
  // Extra components of b make a older only if one of them is at least 1: "3.9" is older than
  // "3.9.5" but equal to "3.9.0".
  for (std::size_t i = first.size(); i < second.size(); ++i)
    if (second[i] >= 1) return -1;
  return 0;
}

// Several app codes share one result, so the delegate cannot get the app's own code back; 201 and
// 205 both become -3, and an unlisted code becomes -1.
int errCodeFromWeiboErr(int code) {
  switch (code) {
    case 2:
    case 3:
    case 4:
    case 5:
      return -4;
    case 201:
    case 205:
      return -3;
    case 202:
    case 203:
      return -5;
    case 204:
      return -2;
    default:
      return -1;
  }
}

std::string requestSignature(const std::string& appKey, std::int64_t time, std::uint32_t random,
                             const std::string& appSecret) {
  // The parts are joined without separators: key "12", time 1000 and random 7 sign "12100071". The
  // closing "1" is the same one that requestText sends as its fifth line.
  return TMEncryption::hmacSha1Base64(appSecret, appKey + std::to_string(time) + std::to_string(random) + "1");
}

// Ten lines in a fixed order, the state last. Nothing is escaped, so a field must not contain a
// newline, which would shift the fields after it.
std::string requestText(const LoginRequest& r, const std::string& appSecret) {
  return "sdklogin\n" + r.appKey + "\n" + std::to_string(r.time) + "\n" + std::to_string(r.random) + "\n1\n" +
         requestSignature(r.appKey, r.time, r.random, appSecret) + "\n" + r.bundleIdentifier + "\n" + r.iconDigest +
         "\n" + r.appName + "\n" + r.reserver;
}

std::optional<LoginReply> parseLoginReply(const std::string& text, const std::string& appSecret) {
  const auto lines = splitLines(text);
  if (lines.size() < 3 || lines[0] != "wblogin") return std::nullopt;
  LoginReply reply;
  const long long code = leadingInteger(lines[1]);
  if (code != 0) {
    reply.code = errCodeFromWeiboErr(static_cast<int>(code));
    reply.message = lines[2];
    return reply;
  }
  // A success is read up to lines[9], so ten lines are the least that can be indexed.
  if (lines.size() < 10) return std::nullopt;
  // The app signs lines 3 and 4 only: that is the exchange's format.
  if (TMEncryption::hmacSha1Base64(appSecret, lines[2] + lines[3]) != lines[4]) return std::nullopt;
  reply.success = true;
  reply.token.openid = lines[5];
  reply.token.accessToken = lines[6];
  // Stays 0 when the line holds no number or one beyond 32 bits.
  std::uint32_t expires = 0;
  std::from_chars(lines[7].data(), lines[7].data() + lines[7].size(), expires);
  reply.token.expires = expires;
  reply.token.refreshToken = lines[8];
  reply.name = lines[9];
  // The last three fields are taken together or not at all. Without them the reserver stays empty,
  // and handleOpenURL refuses the success for not matching a non-empty state.
  if (lines.size() >= 13) {
    reply.token.omasToken = lines[10];
    reply.token.omasKey = lines[11];
    if (!lines[12].empty()) reply.token.reserver = lines[12];
  }
  return reply;
}

}  // namespace WBDataManager
