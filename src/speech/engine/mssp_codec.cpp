// Percent and Base64-variant codecs.
// Threads: any thread. Locking: none.
#include "speech/engine/mssp_codec.h"

#include "speech/engine/msc_errors.h"

#include <cstdint>

namespace {

// Turns bytes into text that can travel in an MSSP message and back again: percent escapes for
// names and values, and a 64-character code for the binary key section. The four codec functions
// share one contract: the caller owns the buffer, the returned status says whether it was filled,
// and out_length, which may be null, is written only on success. Nothing is kept between calls, so
// they can run in any order.
constexpr char k_hex_upper[] = "0123456789ABCDEF";
constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789^/";

bool is_alnum(unsigned char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

int alphabet_value(char ch) {
  for (int i = 0; i < 64; ++i) {
    if (k_alphabet[i] == ch) return i;
  }
  return -1;
}

void set_length(size_t *out_length, size_t value) {
  if (out_length != nullptr) *out_length = value;
}

}  // namespace

int mssp_hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

int mssp_url_encode(const char *src, size_t length, char *dst, size_t capacity, size_t *out_length) {
  if (dst == nullptr || capacity == 0 || (src == nullptr && length > 0)) return MSC_ERR_NO_BUFFER;
  size_t at = 0;
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, so that a byte such as 0xE4 gives the table indexes 14 and 4 below; a signed char
    // would shift to a negative index.
    auto ch = static_cast<unsigned char>(src[i]);
    size_t width = is_alnum(ch) || ch == ' ' ? 1 : 3;
    // Keeps one byte free for the terminator: "a/b" becomes "a%2Fb", 5 characters, and needs a
    // capacity of 6.
    if (at + width + 1 > capacity) {
      dst[0] = '\0';
      return MSC_ERR_NO_BUFFER;
    }
    if (is_alnum(ch)) {
      dst[at++] = static_cast<char>(ch);
    } else if (ch == ' ') {
      dst[at++] = '+';
    } else {
      dst[at++] = '%';
      dst[at++] = k_hex_upper[ch >> 4];
      dst[at++] = k_hex_upper[ch & 0x0F];
    }
  }
  dst[at] = '\0';
  set_length(out_length, at);
  return MSC_OK;
}

int mssp_url_decode(const char *src, size_t length, char *dst, size_t capacity, size_t *out_length) {
  if (dst == nullptr || capacity == 0 || (src == nullptr && length > 0)) return MSC_ERR_NO_BUFFER;
  size_t at = 0;
  for (size_t i = 0; i < length;) {
    char out;
    if (src[i] == '%' && i + 2 < length) {  // two characters follow
      int high = mssp_hex_value(src[i + 1]);
      int low = mssp_hex_value(src[i + 2]);
      i += 3;
      // The index has already moved past all three characters, so "%4g1" gives just "1".
      if (high < 0 || low < 0) continue;
      out = static_cast<char>(high * 16 + low);
    } else if (src[i] == '+') {
      out = ' ';
      ++i;
    } else {
      out = src[i];
      ++i;
    }
    if (at + 2 > capacity) {
      dst[0] = '\0';
      return MSC_ERR_NO_BUFFER;
    }
    dst[at++] = out;
  }
  dst[at] = '\0';
  set_length(out_length, at);
  return MSC_OK;
}

// Each started group of 3 bytes takes 4 characters, plus the terminator: 4 bytes give 4 * 2 + 1 =
// 9, and no bytes give 1.
size_t key_base64_encoded_size(size_t length) { return 4 * ((length + 2) / 3) + 1; }

int key_base64_encode(const unsigned char *src, size_t length, char *dst, size_t capacity, size_t *out_length) {
  if (dst == nullptr || capacity < key_base64_encoded_size(length) || (src == nullptr && length > 0)) {
    return MSC_ERR_NO_BUFFER;
  }
  size_t at = 0;
  for (size_t i = 0; i < length; i += 3) {
    size_t left = length - i;
    uint32_t group = static_cast<uint32_t>(src[i]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(src[i + 1]) << 8;
    if (left > 2) group |= src[i + 2];
    dst[at++] = k_alphabet[(group >> 18) & 63];
    dst[at++] = k_alphabet[(group >> 12) & 63];
    dst[at++] = left > 1 ? k_alphabet[(group >> 6) & 63] : '=';
    dst[at++] = left > 2 ? k_alphabet[group & 63] : '=';
  }
  dst[at] = '\0';
  set_length(out_length, at);
  return MSC_OK;
}

int key_base64_decode(const char *src, size_t length, unsigned char *dst, size_t capacity, size_t *out_length) {
  if (src == nullptr && length > 0) return MSC_ERR_INVALID_DATA;
  while (length > 0 && src[length - 1] == '=') --length;
  if (length % 4 == 1) return MSC_ERR_INVALID_DATA;
  // A full group of 4 characters gives 3 bytes, a rest of 2 or 3 gives 1 or 2: 6 characters need 3
  // + 1 = 4 bytes.
  size_t needed = length / 4 * 3 + (length % 4 == 0 ? 0 : length % 4 - 1);
  if (needed > capacity || (dst == nullptr && needed > 0)) return MSC_ERR_NO_BUFFER;
  size_t at = 0;
  uint32_t group = 0;
  int filled = 0;
  for (size_t i = 0; i < length; ++i) {
    int value = alphabet_value(src[i]);
    if (value < 0) return MSC_ERR_INVALID_DATA;
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++filled == 4) {
      dst[at++] = static_cast<unsigned char>(group >> 16);
      dst[at++] = static_cast<unsigned char>(group >> 8);
      dst[at++] = static_cast<unsigned char>(group);
      group = 0;
      filled = 0;
    }
  }
  // The rest holds 12 or 18 bits, of which the lowest 4 or 2 are filler and are shifted out. "TQ"
  // has the values 19 and 16, so group is 19 * 64 + 16 = 1232, and 1232 >> 4 is 77, the byte "M".
  if (filled == 2) {
    dst[at++] = static_cast<unsigned char>(group >> 4);
  } else if (filled == 3) {
    dst[at++] = static_cast<unsigned char>(group >> 10);
    dst[at++] = static_cast<unsigned char>(group >> 2);
  }
  set_length(out_length, at);
  return MSC_OK;
}
