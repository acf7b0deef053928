// Byte-fed MSSP parser.
// Threads: none. Locking: none.
#include "speech/engine/mssp_parser.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/mssp_codec.h"

#include <cstdlib>
#include <initializer_list>
#include <new>

struct mssp_parser {
  enum parse_state {
    FIRST_LINE,    // "--" + boundary
    HEAD_HEADERS,  // header lines of the head part up to the blank line
    PARAMS,        // the parameter section up to CR LF or the end
    PART_DELIM,    // a delimiter, or the close line
    PART_HEADERS,
    PART_BODY,
    PART_BODY_END,  // the CR LF after a body
    DONE,
    FAILED,
  };

  parse_state state;
  int error;
  mssp_message *message;
  char boundary[MSSP_BOUNDARY_SIZE];
  bool has_boundary;
  char line[MSSP_MAX_HEADER_LINE + 2];  // room for a pending CR
  size_t line_length;
  int header_lines;
  char *params;  // MSSP_MAX_PARAM_SECTION + 1 bytes
  size_t params_length;
  uint32_t head_length;  // the head part's length line
  uint64_t after_head;   // bytes received after the head part's headers
  int part_count;
  mssp_content *part;  // the part being read
  uint32_t part_length;
  uint32_t body_received;
  int body_end_seen;  // bytes of the CR LF after a body seen so far
};

namespace {

int fail(mssp_parser *parser, int code, const char *reason) {
  if (parser->state != mssp_parser::FAILED) {
    log_error("%s", reason);
    parser->state = mssp_parser::FAILED;
    parser->error = code;
  }
  return parser->error;
}

bool equals_text(const char *a, size_t a_length, const char *b) {
  return a_length == isp_strlen(b) && isp_memcmp(a, b, a_length) == 0;
}

// The value of a "Name:value" line when its name is one of the two forms (any case).
const char *header_value(const char *line, size_t length, const char *long_name, const char *short_name) {
  for (const char *name : {long_name, short_name}) {
    size_t n = isp_strlen(name);
    if (length > n && line[n] == ':' && isp_strnicmp(line, name, n) == 0) return line + n + 1;
  }
  return nullptr;
}

// Decimal digits of a length line (blanks around allowed); false for anything else or too big.
bool read_length(const char *value, const char *end, uint32_t *out) {
  while (value < end && isp_is_blank(*value)) ++value;
  while (end > value && isp_is_blank(end[-1])) --end;
  if (value == end) return false;
  uint64_t number = 0;
  for (; value < end; ++value) {
    if (*value < '0' || *value > '9') return false;
    number = number * 10 + static_cast<uint64_t>(*value - '0');
    if (number > MSSP_MAX_PART_SIZE) return false;
  }
  *out = static_cast<uint32_t>(number);
  return true;
}

void copy_cut(char *field, size_t size, const char *value, const char *end) {
  auto length = static_cast<size_t>(end - value);
  if (length > size - 1) length = size - 1;
  isp_memcpy(field, value, length);
  field[length] = '\0';
}

// Applies one header line to a part. false when a recognised header is malformed.
bool take_header(mssp_content *part, uint32_t *length, const char *line, size_t line_length) {
  const char *end = line + line_length;
  if (const char *value = header_value(line, line_length, "Content-Length", "CL"))
    return read_length(value, end, length);
  if (const char *value = header_value(line, line_length, "Content-Type", "CT")) {
    copy_cut(part->type, sizeof part->type, value, end);
  } else if (const char *value2 = header_value(line, line_length, "Content-Encoding", "CE")) {
    copy_cut(part->encoding, sizeof part->encoding, value2, end);
  }
  return true;
}

int add_decoded_pair(mssp_parser *parser, const char *pair, size_t length) {
  const char *equals = static_cast<const char *>(isp_memchr(pair, '=', length));
  if (equals == nullptr)
    return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, a parameter has no value.");
  char name[MSSP_NAME_CAPACITY];
  size_t name_length = 0;
  auto raw_name_length = static_cast<size_t>(equals - pair);
  if (mssp_url_decode(pair, raw_name_length, name, sizeof name, &name_length) != MSC_OK) {
    return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, parameter name too long.");
  }
  char *value = static_cast<char *>(malloc(MSSP_VALUE_CAPACITY));
  if (value == nullptr) return fail(parser, MSC_ERR_NO_BUFFER, "mssp_packet_parse| leave, no memory.");
  size_t value_length = 0;
  int result = mssp_url_decode(equals + 1, length - raw_name_length - 1, value, MSSP_VALUE_CAPACITY, &value_length);
  mssp_content *head = &parser->message->head;
  if (result == MSC_OK) result = mssp_param_list_add(head->params, name, name_length, value, value_length);
  free(value);
  if (result != MSC_OK) return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, parameters overflow.");
  return MSC_OK;
}

bool pair_named(mssp_param_list *list, const mssp_param *pair, const char *name) {
  size_t length = 0;
  const char *text = mssp_param_name(list, pair, &length);
  return equals_text(text, length, name);
}

// Reads a short decimal or text value into a field of size bytes (cut to fit).
void value_text(mssp_param_list *list, const mssp_param *pair, char *out, size_t size) {
  size_t length = 0;
  const char *value = mssp_param_value(list, pair, &length);
  copy_cut(out, size, value, value + length);
}

int classify(mssp_parser *parser) {
  mssp_message *message = parser->message;
  mssp_param_list *list = message->head.params;
  mssp_param *first = mssp_param_list_first(list);
  size_t value_length = 0;
  const char *version = first == nullptr ? nullptr : mssp_param_value(list, first, &value_length);
  if (first == nullptr || !pair_named(list, first, "ver") || !equals_text(version, value_length, "MSSP 0.9")) {
    return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse first param is not version or mismatch mssp version.");
  }
  isp_strcpy(message->version, sizeof message->version, "0.9");
  mssp_param_list_erase(list, first);
  mssp_param *kind = mssp_param_list_first(list);
  int index = 1;  // the first pair after the kind pairs
  if (kind != nullptr && pair_named(list, kind, "sub")) {
    value_text(list, kind, message->sub, sizeof message->sub);
  } else if (kind != nullptr && pair_named(list, kind, "ret")) {
    char number[16];
    value_text(list, kind, number, sizeof number);
    message->ret = isp_atoi(number);
    mssp_param *rsn = mssp_param_list_next(list, kind);
    if (rsn != nullptr && pair_named(list, rsn, "rsn")) {
      size_t length = 0;
      const char *text = mssp_param_value(list, rsn, &length);
      message->rsn = isp_strndup(text, length);
      if (message->rsn == nullptr) return fail(parser, MSC_ERR_NO_BUFFER, "mssp_packet_parse| leave, no memory.");
      index = 2;
    }
  } else {
    return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse this message is neither request nor response");
  }
  for (int i = index; i < list->count; ++i) {
    mssp_param *pair = &list->pairs[i];
    if (!pair_named(list, pair, "key")) continue;
    size_t length = 0;
    const char *value = mssp_param_value(list, pair, &length);
    if (mssp_read_key_section(value, length, &message->key) != MSC_OK) {
      return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, the key section cannot be read.");
    }
    mssp_param_list_erase(list, pair);
    break;
  }
  return MSC_OK;
}

int finish_params(mssp_parser *parser) {
  if (parser->params_length == 0) return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse no params exist");
  const char *section = parser->params;
  size_t start = 0;
  for (size_t i = 0; i <= parser->params_length; ++i) {
    if (i < parser->params_length && section[i] != '&') continue;
    if (add_decoded_pair(parser, section + start, i - start) != MSC_OK) return parser->error;
    start = i + 1;
  }
  return classify(parser);
}

int begin_part(mssp_parser *parser) {
  if (parser->part_count >= MSSP_MAX_PARTS)
    return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, too many parts.");
  auto *part = new (std::nothrow) mssp_content{};
  if (part == nullptr) return fail(parser, MSC_ERR_NO_BUFFER, "mssp_packet_parse| leave, no memory.");
  part->kind = MSSP_KIND_DATA;
  part->next = parser->message->parts;  // newest first, as the parts are read
  parser->message->parts = part;
  parser->part = part;
  parser->part_length = 0;
  parser->body_received = 0;
  parser->header_lines = 0;
  ++parser->part_count;
  parser->state = mssp_parser::PART_HEADERS;
  return MSC_OK;
}

int end_part_headers(mssp_parser *parser) {
  if (parser->part_length == 0) {
    parser->state = mssp_parser::PART_BODY_END;
    parser->body_end_seen = 0;
    return MSC_OK;
  }
  parser->part->data = static_cast<unsigned char *>(malloc(parser->part_length));
  if (parser->part->data == nullptr) return fail(parser, MSC_ERR_NO_BUFFER, "mssp_packet_parse| leave, no memory.");
  parser->part->data_length = parser->part_length;
  parser->state = mssp_parser::PART_BODY;
  return MSC_OK;
}

bool is_delimiter(mssp_parser *parser, const char *line, size_t length, bool closing) {
  size_t b = isp_strlen(parser->boundary);
  size_t expected = 2 + b + (closing ? 2 : 0);
  return length == expected && line[0] == '-' && line[1] == '-' && isp_memcmp(line + 2, parser->boundary, b) == 0 &&
         (!closing || (line[2 + b] == '-' && line[3 + b] == '-'));
}

// A whole line (CR LF removed) in one of the line states.
int take_line(mssp_parser *parser, const char *line, size_t length) {
  switch (parser->state) {
    case mssp_parser::FIRST_LINE:
      if (!is_delimiter(parser, line, length, false)) {
        return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, the first line is not the boundary.");
      }
      parser->state = mssp_parser::HEAD_HEADERS;
      return MSC_OK;
    case mssp_parser::HEAD_HEADERS:
      if (length == 0) {
        parser->state = mssp_parser::PARAMS;
        return MSC_OK;
      }
      if (isp_memchr(line, ':', length) == nullptr || ++parser->header_lines > MSSP_MAX_HEADER_LINES ||
          !take_header(&parser->message->head, &parser->head_length, line, length)) {
        return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, bad header of the head part.");
      }
      return MSC_OK;
    case mssp_parser::PART_DELIM:
      if (is_delimiter(parser, line, length, false)) return begin_part(parser);
      if (is_delimiter(parser, line, length, true)) {
        parser->state = mssp_parser::DONE;
        return MSC_OK;
      }
      return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, bad part delimiter.");
    case mssp_parser::PART_HEADERS:
      if (length == 0) return end_part_headers(parser);
      if (++parser->header_lines > MSSP_MAX_HEADER_LINES ||
          !take_header(parser->part, &parser->part_length, line, length)) {
        return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, bad part header.");
      }
      return MSC_OK;
    default:
      return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, unexpected line.");
  }
}

// Feeds one byte of a line state; lines end with CR LF.
int feed_line_byte(mssp_parser *parser, char byte) {
  if (byte == '\n' && parser->line_length > 0 && parser->line[parser->line_length - 1] == '\r') {
    size_t length = parser->line_length - 1;
    parser->line_length = 0;
    return take_line(parser, parser->line, length);
  }
  if (parser->line_length >= MSSP_MAX_HEADER_LINE + 1) {
    return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, line too long.");
  }
  parser->line[parser->line_length++] = byte;
  return MSC_OK;
}

int feed_params_byte(mssp_parser *parser, char byte) {
  if (byte == '\n' && parser->params_length > 0 && parser->params[parser->params_length - 1] == '\r') {
    --parser->params_length;
    if (finish_params(parser) != MSC_OK) return parser->error;
    parser->state = mssp_parser::PART_DELIM;
    return MSC_OK;
  }
  if (parser->params_length >= MSSP_MAX_PARAM_SECTION + 1) {
    return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, parameter section too long.");
  }
  parser->params[parser->params_length++] = byte;
  return MSC_OK;
}

// Copies as much body as is available; returns the bytes used.
size_t feed_body(mssp_parser *parser, const char *bytes, size_t length) {
  uint32_t missing = parser->part_length - parser->body_received;
  size_t take = length < missing ? length : missing;
  isp_memcpy(parser->part->data + parser->body_received, bytes, take);
  parser->body_received += static_cast<uint32_t>(take);
  if (parser->body_received == parser->part_length) {
    parser->state = mssp_parser::PART_BODY_END;
    parser->body_end_seen = 0;
  }
  return take;
}

int feed_body_end_byte(mssp_parser *parser, char byte) {
  const char expected = parser->body_end_seen == 0 ? '\r' : '\n';
  if (byte != expected)
    return fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, a part body overruns its length.");
  if (++parser->body_end_seen == 2) parser->state = mssp_parser::PART_DELIM;
  return MSC_OK;
}

// True when the text is the start of the close line ("--" + boundary + "--").
bool is_close_prefix(mssp_parser *parser, const char *line, size_t length) {
  char close[MSSP_BOUNDARY_SIZE + 4];
  size_t b = isp_strlen(parser->boundary);
  close[0] = close[1] = '-';
  isp_memcpy(close + 2, parser->boundary, b);
  close[2 + b] = close[3 + b] = '-';
  return length <= b + 4 && isp_memcmp(line, close, length) == 0;
}

}  // namespace

mssp_parser *mssp_parser_new(const char *boundary) {
  auto *parser = new (std::nothrow) mssp_parser{};
  if (parser == nullptr) return nullptr;
  parser->message = mssp_new_message("", nullptr, 0);
  parser->params = static_cast<char *>(malloc(MSSP_MAX_PARAM_SECTION + 1));
  if (parser->message != nullptr) {
    parser->message->head.params = mssp_param_list_new(MSSP_MAX_PARAMS, MSSP_PARAM_POOL_SIZE);
  }
  bool boundary_fits = boundary == nullptr || isp_strcpy(parser->boundary, sizeof parser->boundary, boundary) == MSC_OK;
  if (parser->message == nullptr || parser->params == nullptr || parser->message->head.params == nullptr ||
      !boundary_fits) {
    mssp_parser_release(parser);
    return nullptr;
  }
  parser->has_boundary = boundary != nullptr;
  if (!parser->has_boundary) isp_strcpy(parser->boundary, sizeof parser->boundary, "--");
  isp_strcpy(parser->message->boundary, sizeof parser->message->boundary, parser->boundary);
  parser->state = parser->has_boundary ? mssp_parser::FIRST_LINE : mssp_parser::PARAMS;
  return parser;
}

void mssp_parser_release(mssp_parser *parser) {
  if (parser == nullptr) return;
  mssp_release_message(parser->message);
  free(parser->params);
  delete parser;
}

int mssp_parser_feed(mssp_parser *parser, const void *bytes, size_t length) {
  if (parser == nullptr) return MSC_ERR_INVALID_HANDLE;
  const char *p = static_cast<const char *>(bytes);
  size_t i = 0;
  while (i < length && parser->state != mssp_parser::FAILED && parser->state != mssp_parser::DONE) {
    // Bytes after the head part's headers count against the head part's length line.
    bool after_head = parser->state != mssp_parser::FIRST_LINE && parser->state != mssp_parser::HEAD_HEADERS;
    size_t used = 1;
    switch (parser->state) {
      case mssp_parser::PARAMS:
        feed_params_byte(parser, p[i]);
        break;
      case mssp_parser::PART_BODY:
        used = feed_body(parser, p + i, length - i);
        break;
      case mssp_parser::PART_BODY_END:
        feed_body_end_byte(parser, p[i]);
        break;
      default:
        feed_line_byte(parser, p[i]);
        break;
    }
    i += used;
    if (after_head) parser->after_head += used;
  }
  if (parser->state == mssp_parser::DONE) parser->after_head += length - i;
  return parser->state == mssp_parser::FAILED ? parser->error : MSC_OK;
}

mssp_message *mssp_parser_finish(mssp_parser *parser, int *error) {
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  if (parser == nullptr) {
    *error = MSC_ERR_INVALID_HANDLE;
    return nullptr;
  }
  switch (parser->state) {
    case mssp_parser::PARAMS:
      if (finish_params(parser) == MSC_OK) parser->state = mssp_parser::DONE;
      break;
    case mssp_parser::PART_DELIM:
      if (parser->line_length == 0 || is_close_prefix(parser, parser->line, parser->line_length)) {
        parser->state = mssp_parser::DONE;
      } else {
        fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, bad closing line.");
      }
      break;
    case mssp_parser::PART_BODY_END:
    case mssp_parser::DONE:
      parser->state = mssp_parser::DONE;
      break;
    case mssp_parser::FAILED:
      break;
    default:
      fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, the message is cut short.");
      break;
  }
  if (parser->state == mssp_parser::DONE && parser->has_boundary && parser->after_head < parser->head_length) {
    fail(parser, MSC_ERR_INVALID_DATA, "mssp_packet_parse| leave, the head part is longer than the message.");
  }
  if (parser->state != mssp_parser::DONE) {
    *error = parser->error;
    return nullptr;
  }
  mssp_message *message = parser->message;
  parser->message = nullptr;
  parser->state = mssp_parser::FAILED;  // the message has been handed out
  parser->error = MSC_ERR_INVALID_HANDLE;
  *error = MSC_OK;
  return message;
}

mssp_message *mssp_packet_parse(const void *bytes, uint32_t length, const char *boundary, mssp_key_info **key) {
  if (bytes == nullptr && length > 0) return nullptr;
  mssp_parser *parser = mssp_parser_new(boundary);
  if (parser == nullptr) return nullptr;
  mssp_parser_feed(parser, bytes, length);
  int error = MSC_OK;
  mssp_message *message = mssp_parser_finish(parser, &error);
  mssp_parser_release(parser);
  if (message != nullptr && key != nullptr) *key = &message->key;
  return message;
}
