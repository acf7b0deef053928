// Key record, TEA cipher and the key section.
// Threads: none. Locking: none (the owner serialises access to a record).
#include "speech/engine/mssp_key.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/mssp_codec.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <openssl/evp.h>

namespace {

// Keeps a small record of identifying fields and turns it into the enciphered "&key=" section of a
// message and back. Building lays the present fields out as plain text, enciphers it in 8-byte
// blocks and encodes the result as text; reading runs the same steps backwards. The flag bits tie
// both directions together: they say which fields the plain text holds, and their two digits are
// part of the text from which the cipher key is derived. The record owns its free text, so the
// setters and the copy replace that pointer with care.
constexpr uint32_t k_tea_delta = 0x9E3779B9u;
constexpr uint32_t k_tea_decipher_sum = 0xC6EF3720u;
constexpr size_t k_prefix_length = 7;  // "&key=" and two flag digits

struct field_layout {
  uint16_t bit;
  size_t width;  // 0: the free text field
};
// The order is the wire layout: writer and reader walk this table and skip absent fields, so both
// arrive at the same offsets. The text stays last because its length is not transmitted; it simply
// runs to the zero padding or the end.
constexpr field_layout k_fields[] = {
    {MSSP_KEY_SESSION, 32}, {MSSP_KEY_FIELD2, 32}, {MSSP_KEY_SYNC, 8}, {MSSP_KEY_APPID, 8}, {MSSP_KEY_TEXT, 0}};

char *fixed_field(mssp_key_info *key, uint16_t bit) {
  switch (bit) {
    case MSSP_KEY_SESSION:
      return key->field1;
    case MSSP_KEY_FIELD2:
      return key->field2;
    case MSSP_KEY_SYNC:
      return key->field4;
    case MSSP_KEY_APPID:
      return key->field8;
    // Also taken for the text bit and for several bits at once; the setter and getter handle the
    // text before they call this and report null as MSC_ERR_INVALID_ARG.
    default:
      return nullptr;
  }
}

// Gives 8 for an unknown bit too, so the bit has to be resolved with fixed_field first.
size_t fixed_width(uint16_t bit) { return bit == MSSP_KEY_SESSION || bit == MSSP_KEY_FIELD2 ? 32 : 8; }

uint32_t read_le32(const unsigned char *p) {
  // Built byte by byte, so the words are the same on a host of either byte order. The casts come
  // before the shifts to keep a high top byte out of the sign bit of an int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void write_le32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The 128-bit key of a section is the MD5 of its prefix text read as four little-endian words,
// so writer and reader derive the same key from "&key=" and the flag digits.
void derive_key(const char *prefix, uint32_t key[4]) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(prefix, k_prefix_length, digest, &length, EVP_md5(), nullptr);
  for (int i = 0; i < 4; ++i) key[i] = read_le32(digest + 4 * i);
}

void tea_encipher(unsigned char *block, const uint32_t k[4]) {
  uint32_t v0 = read_le32(block);
  uint32_t v1 = read_le32(block + 4);
  uint32_t sum = 0;
  for (int round = 0; round < 32; ++round) {
    sum += k_tea_delta;
    v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
    // Uses the v0 just changed in this round, which is why tea_decipher has to undo v1 before v0.
    v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
  }
  write_le32(block, v0);
  write_le32(block + 4, v1);
}

void tea_decipher(unsigned char *block, const uint32_t k[4]) {
  uint32_t v0 = read_le32(block);
  uint32_t v1 = read_le32(block + 4);
  // The sum that enciphering ends with, 32 * k_tea_delta modulo 2^32; the rounds take it back down
  // to 0.
  uint32_t sum = k_tea_decipher_sum;
  for (int round = 0; round < 32; ++round) {
    v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
    sum -= k_tea_delta;
  }
  write_le32(block, v0);
  write_le32(block + 4, v1);
}

// Plain text of the present fields in flag-bit order, padded with zero bytes to 8.
size_t plain_length(const mssp_key_info *key) {
  size_t length = 0;
  for (const field_layout &field : k_fields) {
    if (!(key->flags & field.bit)) continue;
    length += field.width != 0 ? field.width : (key->text == nullptr ? 0 : isp_strlen(key->text));
  }
  // Fixed widths are multiples of 8, so only the text brings padding: fields 1 and 4 with a 5-byte
  // text make 32 + 8 + 5 = 45, rounded up to 48.
  return (length + 7) / 8 * 8;
}

void write_plain(const mssp_key_info *key, unsigned char *plain, size_t length) {
  isp_memset(plain, 0, length);
  size_t at = 0;
  for (const field_layout &field : k_fields) {
    if (!(key->flags & field.bit)) continue;
    if (field.width == 0) {
      size_t text_length = key->text == nullptr ? 0 : isp_strlen(key->text);
      isp_memcpy(plain + at, key->text, text_length);
      at += text_length;
      continue;
    }
    const char *value = fixed_field(const_cast<mssp_key_info *>(key), field.bit);
    size_t value_length = isp_strlen(value);
    // Values are right-aligned behind blanks: "12345" in an 8-wide field is written as three
    // blanks and the digits. The value must not be longer than its width, or the subtraction wraps
    // around.
    isp_memset(plain + at, ' ', field.width - value_length);
    isp_memcpy(plain + at + field.width - value_length, value, value_length);
    at += field.width;
  }
}

void read_fields(mssp_key_info *key, uint16_t flags, const unsigned char *plain, size_t length) {
  size_t at = 0;
  for (const field_layout &field : k_fields) {
    if (!(flags & field.bit)) continue;
    if (field.width == 0) {
      size_t end = at;
      while (end < length && plain[end] != 0) ++end;
      char *text = isp_strndup(reinterpret_cast<const char *>(plain + at), end - at);
      if (text == nullptr) return;
      free(key->text);
      key->text = text;
      key->flags |= field.bit;
      return;
    }
    if (length - at < field.width) return;  // cut short on the wire: skip it and what follows
    // Strips the blanks that write_plain put in front. A value that itself began with blanks loses
    // them, and a field of blanks only becomes an empty string whose flag is still set.
    size_t skip = 0;
    while (skip < field.width && plain[at + skip] == ' ') ++skip;
    char *target = fixed_field(key, field.bit);
    isp_memcpy(target, plain + at + skip, field.width - skip);
    target[field.width - skip] = '\0';
    key->flags |= field.bit;
    at += field.width;
  }
}

}  // namespace

mssp_key_info *mssp_new_key_info() { return new (std::nothrow) mssp_key_info{}; }

void mssp_release_key_info(mssp_key_info *key) {
  if (key == nullptr) return;
  free(key->text);
  delete key;
}

void mssp_clear_key_info(mssp_key_info *key) {
  if (key == nullptr) return;
  // Has to come before the reset, which overwrites the only pointer to the text.
  free(key->text);
  *key = mssp_key_info{};
}

int mssp_set_key_field(mssp_key_info *key, uint16_t bit, const char *value) {
  if (key == nullptr) return -1;
  if (value == nullptr) return MSC_ERR_INVALID_ARG;
  if (bit == MSSP_KEY_TEXT) {
    // Duplicated before the old text is freed, so a failed allocation leaves the record as it was
    // and value may even point at the current text.
    char *text = isp_strdup(value);
    if (text == nullptr) return MSC_ERR_NO_BUFFER;
    free(key->text);
    key->text = text;
  } else {
    char *field = fixed_field(key, bit);
    if (field == nullptr) return MSC_ERR_INVALID_ARG;
    isp_strncpy(field, value, fixed_width(bit));
  }
  key->flags |= bit;
  return MSC_OK;
}

int mssp_get_key_field(const mssp_key_info *key, uint16_t bit, const char **out) {
  if (key == nullptr) return -1;
  if (out == nullptr) return MSC_ERR_INVALID_ARG;
  if (bit == MSSP_KEY_TEXT) {
    *out = key->text == nullptr ? "" : key->text;
    return MSC_OK;
  }
  // The flag is not consulted, so a field that was never set reads as an empty string. The result
  // points into the record and lasts only as long as the field is unchanged.
  const char *field = fixed_field(const_cast<mssp_key_info *>(key), bit);
  if (field == nullptr) return MSC_ERR_INVALID_ARG;
  *out = field;
  return MSC_OK;
}

int mssp_copy_key_info(mssp_key_info *target, const mssp_key_info *source) {
  if (target == nullptr || source == nullptr) return MSC_ERR_INVALID_HANDLE;
  if (target == source) return MSC_OK;
  char *text = nullptr;
  if (source->text != nullptr) {
    text = isp_strdup(source->text);
    if (text == nullptr) return MSC_ERR_NO_BUFFER;
  }
  // Remembered because the struct assignment below overwrites both field 4 and its flag.
  bool keep_sync = (target->flags & MSSP_KEY_SYNC) != 0;
  char sync[sizeof target->field4];
  isp_memcpy(sync, target->field4, sizeof sync);
  free(target->text);
  *target = *source;
  // Replaces the pointer just copied from source; otherwise both records would free the same text.
  target->text = text;
  if (keep_sync) {
    isp_memcpy(target->field4, sync, sizeof sync);
    target->flags |= MSSP_KEY_SYNC;
  }
  return MSC_OK;
}

int mssp_build_key_section(const mssp_key_info *key, char *out, size_t out_size, size_t *out_length) {
  if (key == nullptr || out == nullptr) return MSC_ERR_INVALID_HANDLE;
  unsigned flags = key->flags & 0x1F;
  size_t length = plain_length(key);
  size_t total = k_prefix_length + key_base64_encoded_size(length);  // terminator included
  // Also bounds the plain buffer: 184 bytes encode to 248 characters and give exactly 256 with
  // prefix and terminator, so longer plain text is refused here.
  if (total > MSSP_KEY_SECTION_SIZE || total > out_size) return MSC_ERR_NO_BUFFER;
  snprintf(out, out_size, "&key=%02x", flags);
  size_t encoded = 0;
  if (length > 0) {
    unsigned char plain[MSSP_KEY_SECTION_SIZE];
    write_plain(key, plain, length);
    uint32_t k[4];
    // Needs the prefix that snprintf has just placed in out.
    derive_key(out, k);
    for (size_t at = 0; at < length; at += 8) tea_encipher(plain + at, k);
    key_base64_encode(plain, length, out + k_prefix_length, out_size - k_prefix_length, &encoded);
  }
  if (out_length != nullptr) *out_length = k_prefix_length + encoded;
  return MSC_OK;
}

int mssp_read_key_section(const char *value, size_t length, mssp_key_info *key) {
  if (key == nullptr || (value == nullptr && length > 0)) return MSC_ERR_INVALID_HANDLE;
  if (length < 2) return MSC_OK;
  int high = mssp_hex_value(value[0]);
  int low = mssp_hex_value(value[1]);
  if (high < 0 || low < 0) return MSC_ERR_INVALID_DATA;
  auto flags = static_cast<uint16_t>((high << 4 | low) & 0x1F);
  // Leaves room for a partial last group and is at least 3, so the allocation is never of size
  // zero.
  size_t decoded_capacity = (length - 2) / 4 * 3 + 3;
  auto *plain = static_cast<unsigned char *>(malloc(decoded_capacity));
  if (plain == nullptr) return MSC_ERR_NO_BUFFER;
  size_t decoded = 0;
  int result = key_base64_decode(value + 2, length - 2, plain, decoded_capacity, &decoded);
  if (result == MSC_OK) {
    char prefix[k_prefix_length + 1];
    // Uses the digits exactly as received: "1F" and "1f" mean the same flags but give different
    // keys.
    snprintf(prefix, sizeof prefix, "&key=%c%c", value[0], value[1]);
    uint32_t k[4];
    derive_key(prefix, k);
    // Bytes after the last whole block cannot be deciphered and are left out.
    size_t whole = decoded / 8 * 8;
    for (size_t at = 0; at < whole; at += 8) tea_decipher(plain + at, k);
    // Done only after the text has decoded, so input that is refused leaves the old record in
    // place.
    mssp_clear_key_info(key);
    read_fields(key, flags, plain, whole);
  }
  free(plain);
  return result;
}
