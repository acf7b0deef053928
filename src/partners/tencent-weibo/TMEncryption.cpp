/*
 * Enciphers short texts into a form that fits in a URL and back, and makes the digests and
 * signatures that go with them. stringEncryption() runs AES and then web-safe Base64;
 * stringDecryption() undoes the two in reverse order. Both AES directions share crypt(), and both
 * Base64 alphabets share encode() and decode(). Failures come back as an empty optional.
 */
#include "partners/tencent-weibo/TMEncryption.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <memory>

#include "partners/tencent-weibo/TCWBText.h"

namespace TMEncryption {
namespace {

constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWebSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Three bytes become four characters of six bits: "Man" gives "TWFu". One leftover byte gives two
// characters and two leftover bytes give three, so "M" is "TQ==" with padding and "TQ" without.
std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(v >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
  if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
  out.push_back(alphabet[(v >> 18) & 63]);
  out.push_back(alphabet[(v >> 12) & 63]);
  if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
  if (pad) out.append(rest == 1 ? "==" : "=");
  return out;
}

std::optional<std::string> decode(std::string_view text, const char* alphabet) {
  std::array<int, 256> table;
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Six bits cannot make up a byte, so a single character left over after groups of four means
  // damaged text.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int value = table[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    // Old bits are not cleared: they shift out at the top, and the 0xff mask below hides the rest.
    // For "TWE" the bytes "M" and "a" come out after 12 and 18 bits, and the last two bits are
    // dropped.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES with a 128-bit key in ECB mode, despite the 256 in the callers' names. OpenSSL's default
// block padding stays on, and both sides must agree on that.
std::optional<std::string> crypt(std::string_view keyText, std::string_view data, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  const std::string key = keyBytes(keyText);
  if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                        nullptr, encrypt ? 1 : 0) != 1)
    return std::nullopt;
  // Padding adds 1 to 16 bytes, so one spare block is enough: 16 bytes of input give 32 of output.
  std::string out(data.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(context.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1)
    return std::nullopt;
  // Writes the last block behind what the update produced. When decrypting, this is where the
  // padding is checked, so a wrong key or damaged data usually fails here.
  if (EVP_CipherFinal_ex(context.get(), outBytes + written, &last) != 1) return std::nullopt;
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

}  // namespace

// The cipher reads exactly 16 bytes from the key pointer, so the length must be fixed here. A
// 5-byte key gains 11 zero bytes and a 20-byte key loses its last 4.
std::string keyBytes(std::string_view keyText) {
  std::string key(keyText.substr(0, 16));
  key.resize(16, '\0');
  return key;
}

std::optional<std::string> AES256EncryptWithKey(std::string_view keyText, std::string_view data) {
  return crypt(keyText, data, true);
}

std::optional<std::string> AES256DecryptWithKey(std::string_view keyText, std::string_view data) {
  // Padded ciphertext is at least one block and a whole number of blocks, so 0 or 17 bytes cannot
  // be valid.
  if (data.empty() || data.size() % 16 != 0) return std::nullopt;
  return crypt(keyText, data, false);
}

std::optional<std::string> stringEncryption(std::string_view text, std::string_view keyText) {
  auto enciphered = AES256EncryptWithKey(keyText, text);
  if (!enciphered) return std::nullopt;
  // A 5-byte text fills one 16-byte block, which becomes 22 characters without "=".
  return webSafeBase64Encode(*enciphered);
}

std::optional<std::string> stringDecryption(std::string_view text, std::string_view keyText) {
  auto bytes = webSafeBase64Decode(text);
  if (!bytes) return std::nullopt;
  auto plain = AES256DecryptWithKey(keyText, *bytes);
  // Now and then a wrong key still leaves valid-looking padding; the UTF-8 check turns most such
  // garbage into a failure.
  if (!plain || !tcwb::isValidUtf8(*plain)) return std::nullopt;
  return plain;
}

std::string NSData_MD5(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half of the byte first, in capitals: 0xAF gives "AF", and the 16-byte digest 32 digits.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

std::string hmacSha1Base64(std::string_view key, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  // The 20 raw digest bytes are encoded, not their hex text, giving 28 characters including one
  // "=".
  return base64Encode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string base64Encode(std::string_view bytes) { return encode(bytes, kStandardAlphabet, true); }
std::string webSafeBase64Encode(std::string_view bytes) { return encode(bytes, kWebSafeAlphabet, false); }
std::optional<std::string> base64Decode(std::string_view text) { return decode(text, kStandardAlphabet); }
std::optional<std::string> webSafeBase64Decode(std::string_view text) { return decode(text, kWebSafeAlphabet); }

}  // namespace TMEncryption
