#pragma once
// The cipher, digests and encodings of the exchange with the Tencent Weibo app. The exchange's
// format fixes them: AES-128 in ECB mode with PKCS#7 padding under a fixed key text, and a
// signature that is HMAC-SHA1 in standard Base64. Over OpenSSL's EVP interface.

#include <optional>
#include <string>
#include <string_view>

namespace TMEncryption {

// The 16 key bytes of a key text: the first 16 bytes of its UTF-8 form, zero bytes filling a shorter one.
std::string keyBytes(std::string_view keyText);

// AES-128-ECB with PKCS#7 padding; nothing on a cipher failure (a wrong key, bad padding, a length
// that is no multiple of 16).
std::optional<std::string> AES256EncryptWithKey(std::string_view keyText, std::string_view data);
std::optional<std::string> AES256DecryptWithKey(std::string_view keyText, std::string_view data);

// Text -> enciphered -> web-safe Base64 without padding; and back (nothing when any step fails or
// the deciphered bytes are not UTF-8).
std::optional<std::string> stringEncryption(std::string_view text, std::string_view keyText);
std::optional<std::string> stringDecryption(std::string_view text, std::string_view keyText);

// MD5 as 32 upper-case hexadecimal digits.
std::string NSData_MD5(std::string_view data);
// HMAC-SHA1 of `text` under `key`, in standard Base64 with padding.
std::string hmacSha1Base64(std::string_view key, std::string_view text);

// RFC 4648 Base64: standard with padding, and the URL- and file-name-safe alphabet without padding.
std::string base64Encode(std::string_view bytes);
std::string webSafeBase64Encode(std::string_view bytes);
// Decoders accept their alphabet with or without padding; nothing on any other character.
std::optional<std::string> base64Decode(std::string_view text);
std::optional<std::string> webSafeBase64Decode(std::string_view text);

}  // namespace TMEncryption
