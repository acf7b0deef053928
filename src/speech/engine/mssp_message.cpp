// MSSP message object, parameters, content parts and building.
// Threads: none. Locking: none.
#include "speech/engine/mssp_message.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/mssp_codec.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// Holds an outgoing message and serialises it. A message has head parameters, a key record and a
// list of content parts, each of which carries either raw data or parameters, never both. Without
// parts the packet is one parameter line; with parts it becomes a multipart body with a boundary
// and length headers. The same writing code first measures and then writes, so the sizes announced
// in the headers match what follows. Names and values are percent-encoded when they are set, and
// building copies them as they are.
const char *const mssp_content_types[MSSP_CT_COUNT] = {
    "text/",          "binary/",          "text/plain",       "text/event",
    "text/log",       "text/cfg",         "binary/userdata+", "binary/synth+",
    "binary/audio",   "binary/markinfo",  "binary/grammar+",  "binary/recresult",
    "binary/hcrdata", "binary/hcrresult", "binary/isvresult", "binary/ivpresult",
    "binary/schtext"};

const char *const mssp_reserved_params[MSSP_RESERVED_PARAM_COUNT] = {"ver", "sub", "ret", "sts", "rsn", "key", "cmd",
                                                                     "ssm", "ent", "aue", "auf", "udn", "eid", "clr"};

// Gives the position of the first equal entry, or -1 for no match, a null table or null text. Null
// entries are passed over, so a table may have gaps.
int str_array_index(const char *const *array, int count, const char *text) {
  if (array == nullptr || text == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    if (array[i] != nullptr && isp_strcmp(array[i], text) == 0) return i;
  }
  return -1;
}

namespace {

// Percent-encodes as much of text as fits a field of size bytes, never cutting an escape.
void encode_cut(const char *text, char *field, size_t size) {
  field[0] = '\0';
  if (text == nullptr) return;
  size_t at = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    // Room for one escape, "%XX", and its terminator.
    char one[4];
    size_t width = 0;
    // Going byte by byte makes the cut fall between escapes: with a size of 4, "ab/" is stored as
    // "ab", because 2 + 3 + 1 exceeds 4.
    if (mssp_url_encode(p, 1, one, sizeof one, &width) != MSC_OK || at + width + 1 > size) break;
    isp_memcpy(field + at, one, width);
    at += width;
  }
  field[at] = '\0';
}

void free_content_data(mssp_content *part) {
  // Referenced bytes belong to the caller. The flag must still describe the old data here, so
  // mssp_set_content_data changes it only after this call.
  if (!part->by_reference) free(part->data);
  part->data = nullptr;
  part->data_length = 0;
}

// Frees what the part holds but not the part itself, because the head is embedded in the message
// and only listed parts are allocated on their own.
void release_content(mssp_content *part) {
  free_content_data(part);
  mssp_param_list_release(part->params);
  part->params = nullptr;
}

// Creates the list on first need, so a part that carries data never gets one.
bool ensure_params(mssp_content *part) {
  if (part->params == nullptr) part->params = mssp_param_list_new(MSSP_MAX_PARAMS, MSSP_PARAM_POOL_SIZE);
  return part->params != nullptr;
}

int set_message_level(mssp_message *message, const char *name, const char *value, uint32_t value_length) {
  char plain[MSSP_VALUE_CAPACITY];
  // value comes with a length and need not be terminated; the copy gives the text functions a
  // terminated string, cut to the buffer.
  size_t take = value_length < sizeof plain ? value_length : sizeof plain - 1;
  isp_memcpy(plain, value, take);
  plain[take] = '\0';
  if (isp_strcmp(name, "sub") == 0) {
    encode_cut(plain, message->sub, sizeof message->sub);
  } else if (isp_strcmp(name, "ret") == 0) {
    message->ret = isp_atoi(plain);
  } else if (isp_strcmp(name, "rsn") == 0) {
    char encoded[MSSP_VALUE_CAPACITY];
    size_t encoded_length = 0;
    // Encodes the original value rather than the cut copy, so a reason that is too long fails and
    // the earlier rsn is kept.
    if (mssp_url_encode(value, value_length, encoded, sizeof encoded, &encoded_length) != MSC_OK) {
      return MSC_ERR_NO_BUFFER;
    }
    char *rsn = isp_strndup(encoded, encoded_length);
    if (rsn == nullptr) return MSC_ERR_NO_MEMORY;
    free(message->rsn);
    message->rsn = rsn;
  } else {
    // mssp_set_param passes only one other name, "use_short". Its value is not looked at: setting
    // it at all switches to the short header names.
    message->use_short = 1;
  }
  return MSC_OK;
}

// ---- building: one writer that measures (out null) or writes, checking room before each piece

struct writer {
  // Null while measuring; capacity is then ignored and only length grows.
  char *out;
  size_t capacity;
  size_t length;
  // Stays set once a piece did not fit. Later, smaller pieces are then dropped too, so the output
  // has no hole in the middle and one check at the end is enough.
  bool overflow;
};

void put(writer &w, const void *bytes, size_t n) {
  if (w.overflow) return;
  if (w.out != nullptr) {
    // Compares with the room left instead of adding to length, which could wrap; length never
    // exceeds capacity here.
    if (n > w.capacity - w.length) {
      w.overflow = true;
      return;
    }
    isp_memcpy(w.out + w.length, bytes, n);
  }
  w.length += n;
}

void put_text(writer &w, const char *text) { put(w, text, isp_strlen(text)); }

void put_number(writer &w, unsigned long value) {
  char digits[24];
  int n = snprintf(digits, sizeof digits, "%lu", value);
  put(w, digits, static_cast<size_t>(n));
}

void put_pairs(writer &w, const mssp_param_list *list, bool leading_ampersand) {
  for (int i = 0; i < (list == nullptr ? 0 : list->count); ++i) {
    const mssp_param &pair = list->pairs[i];
    if (leading_ampersand || i > 0) put_text(w, "&");
    // Names and values lie in the pool as mssp_set_param encoded them, so encoding them again here
    // would escape their "%" signs.
    put(w, list->pool + pair.name_offset, pair.name_length);
    put_text(w, "=");
    put(w, list->pool + pair.value_offset, pair.value_length);
  }
}

// Writes the version, then either sub or ret with its rsn, then the head parameters and the key
// section. With sub "abc", no parameters and an empty key record the text is
// "ver=MSSP+0%2E9&sub=abc&key=00".
int put_parameter_section(writer &w, mssp_message *message) {
  put_text(w, "ver=");
  put_text(w, message->version);
  if (message->sub[0] != '\0') {
    put_text(w, "&sub=");
    put_text(w, message->sub);
  } else {
    char decimal[16];
    char encoded[48];
    snprintf(decimal, sizeof decimal, "%d", static_cast<int>(message->ret));
    // The sign of a negative code needs an escape: -1 goes out as "%2D1".
    mssp_url_encode(decimal, isp_strlen(decimal), encoded, sizeof encoded, nullptr);
    put_text(w, "&ret=");
    put_text(w, encoded);
    if (message->rsn != nullptr) {
      put_text(w, "&rsn=");
      put_text(w, message->rsn);
    }
  }
  put_pairs(w, message->head.params, true);
  char key[MSSP_KEY_SECTION_SIZE];
  int result = mssp_build_key_section(&message->key, key, sizeof key, nullptr);
  if (result != MSC_OK) return result;
  // The section brings its own "&key=", so no separator is added.
  put_text(w, key);
  return MSC_OK;
}

// Leaves out the type and encoding lines when they are empty and ends without a line break;
// write_message adds the break together with the blank line before the body.
void put_headers(writer &w, const mssp_content *part, size_t body_length, bool short_form) {
  put_text(w, short_form ? "CL:" : "Content-Length:");
  put_number(w, body_length);
  if (part->type[0] != '\0') {
    put_text(w, short_form ? "\r\nCT:" : "\r\nContent-Type:");
    put_text(w, part->type);
  }
  if (part->encoding[0] != '\0') {
    put_text(w, short_form ? "\r\nCE:" : "\r\nContent-Encoding:");
    put_text(w, part->encoding);
  }
}

// A dry run of the writer. It includes the key section, whose size depends on the fields set, and
// passes on that section's error.
size_t parameter_section_length(mssp_message *message, int *result) {
  writer measure{nullptr, 0, 0, false};
  *result = put_parameter_section(measure, message);
  return measure.length;
}

size_t part_body_length(const mssp_content *part) {
  if (part->kind == MSSP_KIND_DATA) return part->data_length;
  writer measure{nullptr, 0, 0, false};
  put_pairs(measure, part->params, false);
  return measure.length;
}

int write_message(writer &w, mssp_message *message) {
  if (message->parts == nullptr) return put_parameter_section(w, message);
  for (const mssp_content *part = message->parts; part != nullptr; part = part->next) {
    // All parts are checked before the first byte is written, so a part without content fails with
    // nothing in the buffer.
    if (part->kind == MSSP_KIND_NEW ||
        (part->kind == MSSP_KIND_PARAMS && (part->params == nullptr || part->params->count == 0))) {
      return MSC_ERR_NO_DATA;
    }
  }
  int result = MSC_OK;
  // Measured in advance because the length header comes before the section it counts.
  size_t head_length = parameter_section_length(message, &result);
  if (result != MSC_OK) return result;
  bool short_form = message->use_short != 0;
  put_text(w, "--");
  put_text(w, message->boundary);
  put_text(w, "\r\n");
  put_headers(w, &message->head, head_length, short_form);
  put_text(w, "\r\n\r\n");
  result = put_parameter_section(w, message);
  if (result != MSC_OK) return result;
  for (const mssp_content *part = message->parts; part != nullptr; part = part->next) {
    // The line break before a boundary belongs to the boundary and is not counted in the length of
    // the preceding body. With the boundary "--" a separator line reads "----" and the closing one
    // "------".
    put_text(w, "\r\n--");
    put_text(w, message->boundary);
    put_text(w, "\r\n");
    put_headers(w, part, part_body_length(part), short_form);
    put_text(w, "\r\n\r\n");
    if (part->kind == MSSP_KIND_DATA) {
      put(w, part->data, part->data_length);
    } else {
      put_pairs(w, part->params, false);
    }
  }
  put_text(w, "\r\n--");
  put_text(w, message->boundary);
  put_text(w, "--");
  return MSC_OK;
}

}  // namespace

mssp_message *mssp_new_message(const char *sub, const mssp_key_info *key, int drop_session) {
  auto *message = new (std::nothrow) mssp_message{};
  if (message == nullptr) return nullptr;
  // Already in encoded form: "+" stands for a blank and "%2E" for a dot, so it is written
  // unchanged.
  isp_strcpy(message->version, sizeof message->version, "MSSP+0%2E9");
  encode_cut(sub, message->sub, sizeof message->sub);
  isp_strcpy(message->head.type, sizeof message->head.type, "text/plain");
  message->head.kind = MSSP_KIND_PARAMS;
  if (key != nullptr && mssp_copy_key_info(&message->key, key) != MSC_OK) {
    // A plain delete is enough: the failed copy stored no text, and the message owns nothing else
    // yet.
    delete message;
    return nullptr;
  }
  if (drop_session) {
    // The flag keeps the session out of the key section; the field is emptied as well because
    // mssp_get_key_field does not look at flags.
    message->key.flags = static_cast<uint16_t>(message->key.flags & ~MSSP_KEY_SESSION);
    message->key.field1[0] = '\0';
  }
  return message;
}

void mssp_release_message(mssp_message *message) {
  if (message == nullptr) return;
  release_content(&message->head);
  mssp_content *part = message->parts;
  while (part != nullptr) {
    // Read before the part is deleted.
    mssp_content *next = part->next;
    release_content(part);
    delete part;
    part = next;
  }
  free(message->rsn);
  // Only the text is freed, since the key record is embedded in the message and
  // mssp_release_key_info would delete the record too.
  free(message->key.text);
  delete message;
}

int mssp_set_param(mssp_message *message, const char *name, const char *value, uint32_t value_length,
                   mssp_content *part) {
  if (message == nullptr) return MSC_ERR_INVALID_HANDLE;
  if (name == nullptr || value == nullptr) return MSC_ERR_INVALID_ARG;
  if (value_length == 0) return MSC_ERR_INVALID_VALUE;
  // These four names are stored in the message itself, but only when no part is given; inside a
  // part they are ordinary parameters.
  if (part == nullptr) {
    if (isp_strcmp(name, "sub") == 0 || isp_strcmp(name, "ret") == 0 || isp_strcmp(name, "rsn") == 0 ||
        isp_strcmp(name, "use_short") == 0) {
      return set_message_level(message, name, value, value_length);
    }
    part = &message->head;
  }
  if (part->kind == MSSP_KIND_DATA) return MSC_ERR_INVALID_ARG;
  if (!ensure_params(part)) return MSC_ERR_NO_MEMORY;
  char encoded_name[MSSP_NAME_CAPACITY];
  size_t name_length = 0;
  if (mssp_url_encode(name, isp_strlen(name), encoded_name, sizeof encoded_name, &name_length) != MSC_OK) {
    return MSC_ERR_NO_BUFFER;
  }
  char *encoded_value = static_cast<char *>(malloc(MSSP_VALUE_CAPACITY));
  if (encoded_value == nullptr) return MSC_ERR_NO_MEMORY;
  size_t encoded_length = 0;
  int result = mssp_url_encode(value, value_length, encoded_value, MSSP_VALUE_CAPACITY, &encoded_length);
  if (result == MSC_OK) {
    // Drops an earlier pair of the same name, so that setting a parameter twice sends only the
    // last value.
    mssp_param_list_remove(part->params, encoded_name, name_length);
    result = mssp_param_list_add(part->params, encoded_name, name_length, encoded_value, encoded_length);
    // Set only once a pair is stored, so a new part whose first parameter failed can still take
    // data.
    if (result == MSC_OK) part->kind = MSSP_KIND_PARAMS;
  }
  free(encoded_value);
  return result;
}

// Gives the value as stored, encoded if mssp_set_param put it there, as a pointer into the pool.
// Rely on length for its end, and take a copy before changing the list. sub, ret and rsn set at
// message level are not in the list and are not found this way.
const char *mssp_get_param(mssp_message *message, const char *name, uint32_t *length, mssp_content *part) {
  if (message == nullptr || name == nullptr) return nullptr;
  if (part == nullptr && isp_strcmp(name, "use_short") == 0) {
    if (length != nullptr) *length = sizeof message->use_short;
    // The raw bytes of the number, not text.
    return reinterpret_cast<const char *>(&message->use_short);
  }
  if (part == nullptr) part = &message->head;
  mssp_param *pair = mssp_param_list_find(part->params, name, isp_strlen(name));
  if (pair == nullptr) return nullptr;
  if (length != nullptr) *length = pair->value_length;
  return part->params->pool + pair->value_offset;
}

mssp_content *mssp_new_content(mssp_message *message, const char *type, const char *encoding) {
  if (message == nullptr) return nullptr;
  auto *part = new (std::nothrow) mssp_content{};
  if (part == nullptr) return nullptr;
  // The part starts zeroed and the copy stops one byte short, so a type that is cut still ends in
  // a terminator.
  if (type != nullptr) isp_strncpy(part->type, type, sizeof part->type - 1);
  if (encoding != nullptr) isp_strncpy(part->encoding, encoding, sizeof part->encoding - 1);
  part->kind = MSSP_KIND_NEW;
  // New parts go to the front, so both the packet and mssp_next_content present them in reverse
  // order of creation.
  part->next = message->parts;
  message->parts = part;
  if (message->boundary[0] == '\0') isp_strcpy(message->boundary, sizeof message->boundary, "--");
  return part;
}

int mssp_set_content_data(mssp_content *part, const void *data, uint32_t size, int by_reference) {
  // Parameters and data exclude each other; a part that already has data may get new data.
  if (part == nullptr || part->kind == MSSP_KIND_PARAMS || data == nullptr || size == 0) {
    return MSC_ERR_INVALID_HANDLE;
  }
  unsigned char *bytes = static_cast<unsigned char *>(const_cast<void *>(data));
  if (!by_reference) {
    // Copied before the old data is released, so running out of memory leaves the part unchanged.
    // With by_reference set nothing is copied, and the caller must keep the bytes alive until the
    // part is released or given other data.
    bytes = static_cast<unsigned char *>(malloc(size));
    if (bytes == nullptr) return MSC_ERR_NO_MEMORY;
    isp_memcpy(bytes, data, size);
  }
  free_content_data(part);
  part->data = bytes;
  part->data_length = size;
  part->by_reference = by_reference ? 1 : 0;
  part->kind = MSSP_KIND_DATA;
  return MSC_OK;
}

mssp_content *mssp_next_content(mssp_message *message, mssp_content *part) {
  if (message == nullptr) return nullptr;
  // A null part starts the walk and null also ends it, so a loop must stop there or it begins
  // again at the first part.
  return part == nullptr ? message->parts : part->next;
}

const char *mssp_content_type(const mssp_content *part) { return part == nullptr ? nullptr : part->type; }

const char *mssp_content_encoding(const mssp_content *part) { return part == nullptr ? nullptr : part->encoding; }

const void *mssp_content_data(const mssp_content *part, uint32_t *length) {
  if (part == nullptr) return nullptr;
  if (length != nullptr) *length = part->data_length;
  return part->data;
}

// Points at the record inside the message; it must not be released on its own and ends with the
// message.
mssp_key_info *mssp_get_key_info(mssp_message *message) { return message == nullptr ? nullptr : &message->key; }

// Measures the packet without a terminator, which mssp_packet_build does not write either. 0
// stands for every failure, such as a part without content.
uint32_t mssp_packet_size(mssp_message *message) {
  if (message == nullptr || !ensure_params(&message->head)) return 0;
  writer measure{nullptr, 0, 0, false};
  if (write_message(measure, message) != MSC_OK || measure.length > UINT32_MAX) return 0;
  return static_cast<uint32_t>(measure.length);
}

int mssp_packet_build(mssp_message *message, void *buffer, uint32_t *length) {
  if (message == nullptr || buffer == nullptr || length == nullptr) return MSC_ERR_INVALID_HANDLE;
  if (!ensure_params(&message->head)) return MSC_ERR_NO_MEMORY;
  // *length is the buffer's capacity on entry and becomes the packet size only on success. After
  // an overflow the buffer may hold the beginning of a packet.
  writer w{static_cast<char *>(buffer), *length, 0, false};
  int result = write_message(w, message);
  if (result != MSC_OK) return result;
  if (w.overflow) return MSC_ERR_NO_BUFFER;
  *length = static_cast<uint32_t>(w.length);
  return MSC_OK;
}

void mssp_params_for_log(mssp_message *message, char *out, size_t out_size) {
  if (out == nullptr || out_size == 0) return;
  out[0] = '\0';
  if (message == nullptr || message->head.params == nullptr) return;
  const mssp_param_list *list = message->head.params;
  // One byte is held back, so the terminator fits even when the list is cut. A piece that does not
  // fit is left out whole, with everything after it.
  writer w{out, out_size - 1, 0, false};
  for (int i = 0; i < list->count; ++i) {
    const mssp_param &pair = list->pairs[i];
    const char *name = list->pool + pair.name_offset;
    if (i > 0) put_text(w, "&");
    put(w, name, pair.name_length);
    put_text(w, "=");
    // The length is compared first, so only the exact name "pwd" is masked: "a=1&pwd=x" is logged
    // as "a=1&pwd=***".
    bool secret = pair.name_length == 3 && isp_memcmp(name, "pwd", 3) == 0;
    if (secret) {
      put_text(w, "***");
    } else {
      put(w, list->pool + pair.value_offset, pair.value_length);
    }
  }
  out[w.length] = '\0';
}
