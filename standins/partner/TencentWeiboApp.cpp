/*
 * Plays the answering side of a log-in held on a pasteboard: the second string is decoded,
 * deciphered and split into lines, its signature is checked, and a reply built the opposite way
 * takes its place before the app's URL is opened. Both directions use the same cipher and line
 * format but different keys. A request that cannot be read or is wrongly signed is logged and
 * still answered, so the mode alone decides the reply.
 */
#include "partner/TencentWeiboApp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <sstream>
#include <vector>

#include "kit/Pasteboard.h"
#include "tencent/TencentAppGrant.h"

namespace partner {
namespace {

// The stand-in app knows the app it serves: the default key texts and secret of the app's settings.
constexpr const char* kRequestKey = "WbSdk#Req@2012v3";
constexpr const char* kReplyKey = "WbSdk#Rsp@2012v3";
constexpr const char* kAppSecret = "a8595e2818eee9c7053eccfb791e38e6";

// AES-128 in ECB mode, with the key text cut or zero-filled to the 16 bytes the cipher needs.
// Returns an empty string when OpenSSL reports a failure, for example on ciphertext whose length
// is no multiple of 16.
std::string cipher(const std::string& keyText, const std::string& data, bool encrypt) {
  std::string key = keyText.substr(0, 16);
  key.resize(16, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // The default padding adds 1 to 16 bytes when enciphering, so 20 bytes become 32. The spare 32
  // bytes leave room for that, and the resize below cuts the output to what was written.
  std::string out(data.size() + 32, '\0');
  int length = 0;
  int last = 0;
  auto* at = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                        nullptr, encrypt) != 1 ||
      EVP_CipherUpdate(context.get(), at, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), at + length, &last) != 1)
    return {};
  out.resize(static_cast<std::size_t>(length + last));
  return out;
}

std::string base64(const std::string& bytes) {
  // Four characters for every started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes and does not count in its result. A 20-byte digest gives 28 characters
  // in a 29-byte buffer.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string webSafe(std::string text) {
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

std::string fromWebSafe(std::string text) {
  // Undoes webSafe: the alphabet is mapped back and the dropped "=" signs are restored, because
  // EVP_DecodeBlock takes only whole groups of four.
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4) text.push_back('=');
  std::string out(text.size(), '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (length < 0) return {};
  // EVP_DecodeBlock counts three bytes for each group, padding included, so the padding is taken
  // off the length: "TQ" becomes "TQ==", decodes to 3 bytes and keeps 1.
  std::size_t padding = 0;
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

// Returns the digest in ordinary padded base64, not the web-safe form, and the request's signature
// is compared with exactly that text.
std::string hmacSha1(const std::string& key, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  return base64(std::string(reinterpret_cast<const char*>(digest), length));
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, '\n');) out.push_back(line);
  // getline yields no empty last line, so it is added here: "a\n" gives "a" and "". Without it a
  // request whose tenth field is empty would count nine fields and be taken for unreadable.
  if (!text.empty() && text.back() == '\n') out.emplace_back();
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "\n" : "") + parts[i];
  return text;
}

std::string replyText(const std::string& mode, const std::string& reserver) {
  // A failure is three lines: the command, the text after "code=" and a message. It carries no
  // time, nonce or signature.
  if (mode.starts_with("code=")) return join({"wblogin", mode.substr(5), "登录失败"});
  if (mode == "short") return join({"wblogin", "0", "1355360000", "4242"});
  const std::string t = "1355360000";
  const std::string r = "4242";
  // The signature covers time and nonce joined without a separator, here "13553600004242".
  // "badsig" signs the same text with another key, so only the signature line differs from a good
  // reply.
  const std::string signature = mode == "badsig" ? hmacSha1("not the secret", t + r) : hmacSha1(kAppSecret, t + r);
  return join({"wblogin", "0", t, r, signature, standins::tencent::kAppOpenId, standins::tencent::kAppAccessToken,
               std::to_string(standins::tencent::kAppExpiresIn), standins::tencent::kAppRefreshToken,
               standins::tencent::kAppUserName, "omas-token", "omas-key",
               mode == "stranger" ? std::string("a state of another log-in") : reserver});
}

}  // namespace

void answerTencentWeiboLogin(const std::string& boardName, const std::string& mode,
                             const std::function<void(const std::string&)>& log,
                             const std::function<int(const std::string&)>& open) {
  auto board = kit::Pasteboard::withName(boardName, false);
  if (!board) return log("board " + boardName + " missing");
  auto items = (*board)->items();
  const auto strings = (*board)->strings();
  // With no second string there is nothing to answer, so this returns before a reply is logged or
  // a URL opened.
  if (strings.size() < 2) return log("request bad: no request");
  const auto request = lines(cipher(kRequestKey, fromWebSafe(strings[1]), false));
  std::string appKey;
  std::string reserver;
  if (request.size() < 10 || request[0] != "sdklogin") {
    log("request bad: unreadable");
  } else {
    appKey = request[1];
    reserver = request[9];
    // Fields 1 to 4 are signed as one run of text without separators, and field 5 holds the
    // signature. The size check above makes these indexes valid.
    const bool signedWell = hmacSha1(kAppSecret, request[1] + request[2] + request[3] + request[4]) == request[5];
    log(signedWell ? "request ok " + appKey + " " + request[8] : "request bad: signature");
  }
  log("reply " + mode);
  if (mode == "silent") return;
  std::string reply = mode == "garbage" ? std::string("%%not base64 at all%%")
                                        : webSafe(base64(cipher(kReplyKey, replyText(mode, reserver), true)));
  // Keeps the first item as it was read, puts the reply in the second as plain text only, and
  // drops further items.
  items.resize(2);
  items[1] = {{kit::Pasteboard::kPlainTextType, reply}};
  (void)(*board)->setItems(items);
  // The scheme is "wb" and the app key. The key is known only from a readable request, so "wb0" is
  // opened otherwise.
  log("open " + std::to_string(open("wb" + (appKey.empty() ? std::string("0") : appKey) + "://sdk/login")));
}

}  // namespace partner
