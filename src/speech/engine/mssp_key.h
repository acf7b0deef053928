// MSSP key record and its enciphered key section ("&key=" + two hex flag digits + TEA blocks in
// the Base64 variant).
// Threads: none; a record belongs to one message or configuration and is used by one thread at
// a time (the owner's lock guards shared ones). Locking: none.
#pragma once

#include <cstddef>
#include <cstdint>

enum mssp_key_bit : uint16_t {
  MSSP_KEY_SESSION = 0x01,  // field 1: session id given by the service (32 characters)
  MSSP_KEY_FIELD2 = 0x02,   // field 2: a second 32-character field
  MSSP_KEY_SYNC = 0x04,     // field 4: message sequence number (8 characters)
  MSSP_KEY_APPID = 0x08,    // field 8: application id (8 characters)
  MSSP_KEY_TEXT = 0x10,     // field 16: free text of any length
};

// Whole key section, prefix and terminator included.
constexpr size_t MSSP_KEY_SECTION_SIZE = 256;

struct mssp_key_info {
  uint16_t flags;  // a bit is set exactly when its field has been set
  char field1[33];
  char field2[33];
  char field4[9];
  char field8[9];
  char *text;  // owned
};

mssp_key_info *mssp_new_key_info();
void mssp_release_key_info(mssp_key_info *key);
void mssp_clear_key_info(mssp_key_info *key);  // frees the text, clears every field and flag
// Copies value into the field of bit (fixed fields cut to their width) and sets the bit.
// -1 for no record, 10106 for an unknown bit or null value, 10117 without memory for the text.
int mssp_set_key_field(mssp_key_info *key, uint16_t bit, const char *value);
int mssp_get_key_field(const mssp_key_info *key, uint16_t bit, const char **out);
// Copies source into target; a target with field 4 set keeps its own field 4.
int mssp_copy_key_info(mssp_key_info *target, const mssp_key_info *source);

// Writes the key section ("&key=00" for an empty record) into out of out_size bytes.
// 10117 when the section does not fit MSSP_KEY_SECTION_SIZE or out.
int mssp_build_key_section(const mssp_key_info *key, char *out, size_t out_size, size_t *out_length);
// Reads a received "key" value (flag digits and enciphered text) into key. Fewer than two
// characters leave the record untouched. 10109 for bad flag digits or characters outside the
// alphabet; fields cut short on the wire are skipped.
int mssp_read_key_section(const char *value, size_t length, mssp_key_info *key);
