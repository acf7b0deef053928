// MSSP message: the request/response object the engine exchanges with the speech service, its
// parameters, content parts, key record, and how it is built into wire bytes.
// Threads: none; a message is owned by whoever made or parsed it and used by one thread at a
// time. Locking: none.
//
// Wire form: "ver=MSSP+0%2E9&sub=..|&ret=..[&rsn=..]&name=value...&key=.." alone, or, with
// extra parts, a multipart body: "--" + boundary, head part headers, a blank line, the
// parameter section, then per part CR LF, the delimiter, headers, a blank line and the body,
// closed by CR LF, the delimiter and "--".
#pragma once

#include "speech/engine/mssp_key.h"
#include "speech/engine/mssp_param_list.h"

#include <cstddef>
#include <cstdint>

constexpr size_t MSSP_VERSION_SIZE = 16;  // at most 15 characters
constexpr size_t MSSP_SUB_SIZE = 16;
constexpr size_t MSSP_TYPE_SIZE = 64;
constexpr size_t MSSP_ENCODING_SIZE = 16;
constexpr size_t MSSP_BOUNDARY_SIZE = 32;
constexpr size_t MSSP_NAME_CAPACITY = 128;    // encoded or decoded name with its terminator
constexpr size_t MSSP_VALUE_CAPACITY = 4096;  // encoded or decoded value with its terminator

enum mssp_content_kind { MSSP_KIND_NEW = -1, MSSP_KIND_PARAMS = 0, MSSP_KIND_DATA = 1 };

struct mssp_content {
  char type[MSSP_TYPE_SIZE];
  char encoding[MSSP_ENCODING_SIZE];
  unsigned char *data;
  uint32_t data_length;
  int by_reference;  // 1: data belongs to someone else and is not freed
  mssp_param_list *params;
  mssp_content *next;
  int kind;
};

struct mssp_message {
  char version[MSSP_VERSION_SIZE];
  char sub[MSSP_SUB_SIZE];
  int32_t ret;
  char *rsn;
  mssp_key_info key;
  mssp_content head;
  char boundary[MSSP_BOUNDARY_SIZE];
  int use_short;        // 1: part headers "CL:", "CT:", "CE:"
  mssp_content *parts;  // newest first
};

// Content types, in the order of the fixed table.
enum mssp_content_type_index {
  MSSP_CT_TEXT,
  MSSP_CT_BINARY,
  MSSP_CT_TEXT_PLAIN,
  MSSP_CT_TEXT_EVENT,
  MSSP_CT_TEXT_LOG,
  MSSP_CT_TEXT_CFG,
  MSSP_CT_USERDATA,
  MSSP_CT_SYNTH,
  MSSP_CT_AUDIO,
  MSSP_CT_MARKINFO,
  MSSP_CT_GRAMMAR,
  MSSP_CT_RECRESULT,
  MSSP_CT_HCRDATA,
  MSSP_CT_HCRRESULT,
  MSSP_CT_ISVRESULT,
  MSSP_CT_IVPRESULT,
  MSSP_CT_SCHTEXT,
  MSSP_CT_COUNT
};
extern const char *const mssp_content_types[MSSP_CT_COUNT];
constexpr int MSSP_RESERVED_PARAM_COUNT = 14;
extern const char *const mssp_reserved_params[MSSP_RESERVED_PARAM_COUNT];
int str_array_index(const char *const *array, int count, const char *text);  // -1 when absent

// A request for sub (percent-encoded, cut to 15 characters) with a copy of key (may be null);
// drop_session removes field 1 from the copy. Null without memory.
mssp_message *mssp_new_message(const char *sub, const mssp_key_info *key, int drop_session);
void mssp_release_message(mssp_message *message);
// Releases a message when the call that built it returns.
struct mssp_message_owner {
  mssp_message *message = nullptr;
  ~mssp_message_owner() { mssp_release_message(message); }
};

// part null: "sub", "ret", "rsn" and "use_short" act on the message, other names go to the head
// part. 10112 no message, 10106 no name or value or a data part, 10107 length 0, 10101 no
// memory, 10113 list full, 10117 pool or encoding overflow.
int mssp_set_param(mssp_message *message, const char *name, const char *value, uint32_t value_length,
                   mssp_content *part);
// Value (not terminated) and its length; null when absent. "use_short" gives the flag's 4 bytes.
const char *mssp_get_param(mssp_message *message, const char *name, uint32_t *length, mssp_content *part);

mssp_content *mssp_new_content(mssp_message *message, const char *type, const char *encoding);
// Makes the part a data part. With by_reference 0 the bytes are copied and owned by the part.
int mssp_set_content_data(mssp_content *part, const void *data, uint32_t size, int by_reference);
mssp_content *mssp_next_content(mssp_message *message, mssp_content *part);
const char *mssp_content_type(const mssp_content *part);
const char *mssp_content_encoding(const mssp_content *part);
const void *mssp_content_data(const mssp_content *part, uint32_t *length);
mssp_key_info *mssp_get_key_info(mssp_message *message);

// Writes the wire form into buffer; length: in the capacity, out the bytes written.
// 10112, 10117 (capacity), 10118 (an extra part with nothing in it), 10101.
int mssp_packet_build(mssp_message *message, void *buffer, uint32_t *length);
// Exact size mssp_packet_build needs, or 0 when the message cannot be built.
uint32_t mssp_packet_size(mssp_message *message);

// The head parameters as "name=value&..." with the values of credential parameters ("pwd")
// masked, for log lines. Always terminated.
void mssp_params_for_log(mssp_message *message, char *out, size_t out_size);
