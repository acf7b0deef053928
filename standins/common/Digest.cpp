/*
 * Makes lower-case hex text from a generator shared by all callers, or from OpenSSL's MD5 of the
 * input.
 */
#include "common/Digest.h"

#include <openssl/evp.h>

#include <mutex>
#include <random>

namespace standins {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string randomHex(std::size_t length) {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  // Drawing a number changes the generator's state, so the lock is held for the whole string.
  std::lock_guard lock(mutex);
  std::string text(length, '0');
  for (char& c : text) c = kHexDigits[generator() % 16];
  return text;
}

std::string md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so a byte 0x0a gives "0a".
    hex.push_back(kHexDigits[digest[i] >> 4]);
    hex.push_back(kHexDigits[digest[i] & 0xf]);
  }
  return hex;
}

}  // namespace standins
