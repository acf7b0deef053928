// Byte-fed HTTP message parser.
// Threads: none. Locking: none.
#include "speech/engine/http_parser.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/mssp_parser.h"

#include <cstdlib>
#include <new>

// Parses one HTTP message at a time from bytes that may arrive in pieces of any size.
// http_parser_feed drives the state from LEADING through START_LINE and HEADER_LINE to BODY and
// DONE: head bytes gather in line until a line feed, then the line is parsed and header texts are
// copied into pool, while body bytes are taken in blocks. A failure ends in FAILED, which only a
// reset leaves. Texts and body handed out by the query functions belong to the parser and last
// until its reset or release.
struct http_parser {
  enum parser_state { LEADING, START_LINE, HEADER_LINE, BODY, DONE, FAILED };
  struct header_ref {
    uint16_t name;  // offsets into the pool, terminated texts
    uint16_t value;
  };

  int kind;
  uint32_t max_body;
  int keep_body;
  parser_state state;
  int error;
  char line[HTTP_MAX_HEADER_LINE + 2];
  size_t line_length;
  char pool[HTTP_HEADER_POOL_SIZE];
  size_t pool_used;
  header_ref headers[HTTP_MAX_HEADERS];
  int header_count;
  int status;
  char method[16];
  char target[HTTP_MAX_TARGET + 1];
  bool has_length;
  uint32_t content_length;
  uint32_t head_size;
  uint32_t body_received;
  // Owned by the parser; stays null when keep_body is 0 or no body is announced.
  unsigned char *body;
};

namespace {

// Keeps the first error code, whatever fails later, and returns it so that callers can leave with
// it directly.
int fail(http_parser *parser, int code) {
  if (parser->state != http_parser::FAILED) {
    parser->state = http_parser::FAILED;
    parser->error = code;
  }
  return parser->error;
}

bool is_token_char(char ch) {
  auto c = static_cast<unsigned char>(ch);
  return c > 32 && c < 127 && ch != ':';
}

const char *skip_blanks(const char *p, const char *end) {
  while (p < end && isp_is_blank(*p)) ++p;
  return p;
}

// Reads the status after the first blank: "HTTP/1.1 200 OK" gives 2, 20, then 200. The text before
// the blank is not checked, and a fourth digit is refused.
bool parse_status_line(http_parser *parser, const char *line, size_t length) {
  const char *end = line + length;
  const char *blank = line;
  while (blank < end && *blank != ' ') ++blank;
  if (blank == end) return false;
  const char *digits = skip_blanks(blank, end);
  int status = 0;
  int count = 0;
  for (; digits < end && *digits >= '0' && *digits <= '9'; ++digits) {
    if (++count > 3) return false;
    status = status * 10 + (*digits - '0');
  }
  if (count == 0) return false;
  parser->status = status;
  return true;
}

// Takes a method of 1 to 15 capital letters, exactly one blank, a target, then "HTTP/". A second
// blank before the target leaves the target empty and fails.
bool parse_request_line(http_parser *parser, const char *line, size_t length) {
  const char *end = line + length;
  const char *p = line;
  size_t method_length = 0;
  while (p < end && *p >= 'A' && *p <= 'Z') ++p, ++method_length;
  if (method_length == 0 || method_length >= sizeof parser->method || p == end || *p != ' ') return false;
  isp_memcpy(parser->method, line, method_length);
  parser->method[method_length] = '\0';
  const char *target = ++p;
  while (p < end && *p != ' ') {
    if (!is_token_char(*p) && *p != ':') return false;
    ++p;
  }
  auto target_length = static_cast<size_t>(p - target);
  if (target_length == 0 || target_length > HTTP_MAX_TARGET) return false;
  isp_memcpy(parser->target, target, target_length);
  parser->target[target_length] = '\0';
  p = skip_blanks(p, end);
  return end - p >= 5 && isp_memcmp(p, "HTTP/", 5) == 0;
}

bool store_text(http_parser *parser, const char *text, size_t length, uint16_t *offset) {
  // pool_used never exceeds the pool size, so the subtraction cannot wrap. The extra byte is for
  // the terminator: "CL" takes 3 bytes.
  if (length + 1 > sizeof parser->pool - parser->pool_used) return false;
  *offset = static_cast<uint16_t>(parser->pool_used);
  isp_memcpy(parser->pool + parser->pool_used, text, length);
  parser->pool[parser->pool_used + length] = '\0';
  parser->pool_used += length + 1;
  return true;
}

bool is_length_name(const char *name) {
  return isp_stricmp(name, "Content-Length") == 0 || isp_stricmp(name, "CL") == 0;
}

// One length header; a second one must announce the same length.
int take_length(http_parser *parser, const char *value) {
  // Without this test an empty value would pass the digit loop and count as 0.
  if (value[0] == '\0') return fail(parser, MSC_ERR_INVALID_DATA);
  uint64_t number = 0;
  for (const char *p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return fail(parser, MSC_ERR_INVALID_DATA);
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    // Testing after each digit keeps number within 32 bits before the next multiplication, so the
    // 64-bit value cannot overflow however many digits come. "4294967296" fails at its last digit.
    if (number > UINT32_MAX) return fail(parser, MSC_ERR_NO_BUFFER);
  }
  // The numbers are compared, not the texts, so "10" and "010" agree.
  if (parser->has_length && parser->content_length != number) {
    log_error("http_parser| leave, two length headers disagree (%u and %llu).", parser->content_length,
              static_cast<unsigned long long>(number));
    return fail(parser, MSC_ERR_INVALID_DATA);
  }
  if (number > parser->max_body) return fail(parser, MSC_ERR_NO_BUFFER);
  parser->has_length = true;
  parser->content_length = static_cast<uint32_t>(number);
  return MSC_OK;
}

// Splits a line at its first colon and stores both sides as terminated texts: "CL: 42 " becomes
// "CL" and "42". A 33rd header, an empty name, or a blank between name and colon makes the message
// malformed.
int take_header_line(http_parser *parser, const char *line, size_t length) {
  const char *end = line + length;
  const char *colon = static_cast<const char *>(isp_memchr(line, ':', length));
  if (colon == nullptr || colon == line || parser->header_count >= HTTP_MAX_HEADERS)
    return fail(parser, MSC_ERR_INVALID_DATA);
  for (const char *p = line; p < colon; ++p) {
    if (!is_token_char(*p)) return fail(parser, MSC_ERR_INVALID_DATA);
  }
  const char *value = skip_blanks(colon + 1, end);
  const char *value_end = end;
  while (value_end > value && isp_is_blank(value_end[-1])) --value_end;
  http_parser::header_ref &ref = parser->headers[parser->header_count];
  if (!store_text(parser, line, static_cast<size_t>(colon - line), &ref.name) ||
      !store_text(parser, value, static_cast<size_t>(value_end - value), &ref.value)) {
    return fail(parser, MSC_ERR_INVALID_DATA);
  }
  // Counted only after both texts fit, so lookups never see a half-filled entry.
  ++parser->header_count;
  const char *name = parser->pool + ref.name;
  if (is_length_name(name)) return take_length(parser, parser->pool + ref.value);
  // Only length framing is spoken here: a chunked body could not be delimited.
  if (isp_stricmp(name, "Transfer-Encoding") == 0) return fail(parser, MSC_ERR_INVALID_DATA);
  return MSC_OK;
}

// Chooses what follows the blank line. No length header or a length of 0 completes the message at
// once, so BODY is entered only with at least one byte to come.
int end_head(http_parser *parser) {
  if (!parser->has_length || parser->content_length == 0) {
    parser->state = http_parser::DONE;
    return MSC_OK;
  }
  if (parser->keep_body) {
    parser->body = static_cast<unsigned char *>(malloc(parser->content_length));
    if (parser->body == nullptr) return fail(parser, MSC_ERR_NO_BUFFER);
  }
  parser->state = http_parser::BODY;
  return MSC_OK;
}

// Handles one complete line, whose line feed was not stored. Resetting line_length readies the
// buffer for the next line, while the bytes stay in place for the parsing below.
int take_line(http_parser *parser) {
  size_t length = parser->line_length;
  parser->line_length = 0;
  // Both CR LF and a bare line feed end a line: "CL: 5\r" has 6 bytes and is parsed as 5.
  if (length > 0 && parser->line[length - 1] == '\r') --length;
  if (parser->state == http_parser::START_LINE) {
    bool ok = parser->kind == HTTP_KIND_RESPONSE ? parse_status_line(parser, parser->line, length)
                                                 : parse_request_line(parser, parser->line, length);
    if (!ok) return fail(parser, MSC_ERR_INVALID_DATA);
    parser->state = http_parser::HEADER_LINE;
    return MSC_OK;
  }
  if (length == 0) return end_head(parser);
  if (isp_is_blank(parser->line[0])) return fail(parser, MSC_ERR_INVALID_DATA);  // folded lines are not spoken
  return take_header_line(parser, parser->line, length);
}

// Gathers one line. The line feed is tested first, so a CR right before it passes, while a CR
// followed by any other byte fails.
int feed_line_byte(http_parser *parser, char byte) {
  if (byte == '\n') return take_line(parser);
  // A NUL would cut the line short for every text function that reads it later (a length
  // "2\0 7" read as 2 leaves stray bytes on a kept-alive connection), and a CR belongs only
  // before the line feed: either makes the message malformed.
  if (byte == '\0') return fail(parser, MSC_ERR_INVALID_DATA);
  if (parser->line_length > 0 && parser->line[parser->line_length - 1] == '\r')
    return fail(parser, MSC_ERR_INVALID_DATA);
  size_t limit = (parser->state == http_parser::START_LINE ? HTTP_MAX_START_LINE : HTTP_MAX_HEADER_LINE) + 1;  // + a CR
  if (parser->line_length >= limit) return fail(parser, MSC_ERR_INVALID_DATA);
  parser->line[parser->line_length++] = byte;
  return MSC_OK;
}

}  // namespace

http_parser *http_parser_new(int kind, uint32_t max_body, int keep_body) {
  auto *parser = new (std::nothrow) http_parser;
  if (parser == nullptr) return nullptr;
  parser->kind = kind;
  parser->max_body = max_body;
  parser->keep_body = keep_body;
  // Must be null before the reset, which frees whatever body points to.
  parser->body = nullptr;
  http_parser_reset(parser);
  return parser;
}

void http_parser_release(http_parser *parser) {
  if (parser == nullptr) return;
  free(parser->body);
  delete parser;
}

// Readies the parser for the next message, also after a failure; kind, max_body and keep_body
// stay. The line, pool and header arrays need no clearing because their counts return to 0.
void http_parser_reset(http_parser *parser) {
  if (parser == nullptr) return;
  free(parser->body);
  parser->body = nullptr;
  parser->state = http_parser::LEADING;
  parser->error = MSC_OK;
  parser->line_length = 0;
  parser->pool_used = 0;
  parser->header_count = 0;
  parser->status = 0;
  parser->method[0] = '\0';
  parser->target[0] = '\0';
  parser->has_length = false;
  parser->content_length = 0;
  parser->head_size = 0;
  parser->body_received = 0;
}

// Keeps its place between calls, so a message may be split anywhere. The caller needs consumed to
// find input left after the end of the message. Once DONE or FAILED, a call consumes nothing until
// a reset.
int http_parser_feed(http_parser *parser, const void *bytes, size_t length, size_t *consumed) {
  if (parser == nullptr) return MSC_ERR_INVALID_HANDLE;
  const auto *p = static_cast<const char *>(bytes);
  size_t i = 0;
  while (i < length && parser->state != http_parser::DONE && parser->state != http_parser::FAILED) {
    if (parser->state == http_parser::BODY) {
      // With 10 bytes announced and 4 received, 6 are missing; of 8 new bytes 6 are taken and 2
      // are left for the next message.
      uint32_t missing = parser->content_length - parser->body_received;
      size_t take = length - i < missing ? length - i : missing;
      if (parser->body != nullptr) isp_memcpy(parser->body + parser->body_received, p + i, take);
      parser->body_received += static_cast<uint32_t>(take);
      i += take;
      if (parser->body_received == parser->content_length) parser->state = http_parser::DONE;
      continue;
    }
    char byte = p[i++];
    // Blank bytes before the start line count too, so after the head this is the offset of the
    // body from the first byte fed since the reset.
    ++parser->head_size;
    if (parser->state == http_parser::LEADING) {
      if (isp_is_blank(byte) || byte == '\r' || byte == '\n') continue;
      parser->state = http_parser::START_LINE;
    }
    if (parser->head_size > HTTP_HEADER_POOL_SIZE * 2) {
      fail(parser, MSC_ERR_INVALID_DATA);
      break;
    }
    // The result can be ignored, since a failure is recorded in state and ends the loop.
    feed_line_byte(parser, byte);
  }
  if (consumed != nullptr) *consumed = i;
  return parser->state == http_parser::FAILED ? parser->error : MSC_OK;
}

bool http_parser_done(const http_parser *parser) { return parser != nullptr && parser->state == http_parser::DONE; }

bool http_parser_head_done(const http_parser *parser) {
  return parser != nullptr && (parser->state == http_parser::BODY || parser->state == http_parser::DONE);
}

// After a failure the state no longer shows how far parsing came, so a stored status or method
// answers instead.
bool http_parser_start_done(const http_parser *parser) {
  return parser != nullptr &&
         (parser->state == http_parser::HEADER_LINE || http_parser_head_done(parser) ||
          (parser->state == http_parser::FAILED && (parser->status != 0 || parser->method[0] != '\0')));
}

int http_parser_error(const http_parser *parser) { return parser == nullptr ? MSC_ERR_INVALID_HANDLE : parser->error; }

int http_parser_status(const http_parser *parser) { return parser == nullptr ? 0 : parser->status; }

const char *http_parser_method(const http_parser *parser) { return parser == nullptr ? "" : parser->method; }

const char *http_parser_target(const http_parser *parser) { return parser == nullptr ? "" : parser->target; }

// A header with an empty value gives an empty text, which differs from the null of an absent one.
const char *http_parser_header(const http_parser *parser, const char *name) {
  if (parser == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < parser->header_count; ++i) {
    if (isp_stricmp(parser->pool + parser->headers[i].name, name) == 0) return parser->pool + parser->headers[i].value;
  }
  return nullptr;
}

int http_parser_header_count(const http_parser *parser) { return parser == nullptr ? 0 : parser->header_count; }

bool http_parser_header_at(const http_parser *parser, int index, const char **name, const char **value) {
  if (parser == nullptr || index < 0 || index >= parser->header_count) return false;
  if (name != nullptr) *name = parser->pool + parser->headers[index].name;
  if (value != nullptr) *value = parser->pool + parser->headers[index].value;
  return true;
}

bool http_parser_has_length(const http_parser *parser) { return parser != nullptr && parser->has_length; }

uint32_t http_parser_content_length(const http_parser *parser) {
  return parser == nullptr ? 0 : parser->content_length;
}

uint32_t http_parser_head_size(const http_parser *parser) { return parser == nullptr ? 0 : parser->head_size; }

// The length is what has arrived so far, so during BODY only that part of the buffer is filled. It
// is reported even when the body is not kept.
const unsigned char *http_parser_body(const http_parser *parser, uint32_t *length) {
  if (parser == nullptr) return nullptr;
  if (length != nullptr) *length = parser->body_received;
  return parser->body;
}

// Takes the body from the caller, not from the parser's own copy, so it also works with keep_body
// 0.
mssp_message *http_parser_mssp(const http_parser *parser, const void *body, uint32_t available) {
  if (parser == nullptr || !http_parser_head_done(parser)) return nullptr;
  const char *type = http_parser_header(parser, "Content-Type");
  if (type == nullptr) type = http_parser_header(parser, "CT");
  if (type == nullptr) return nullptr;
  if (!parser->has_length) {
    log_error("http_parse_mssp_part| current message does not contain the head of Content-Length!");
    return nullptr;
  }
  if (parser->content_length > available) {
    log_error("http_parse_mssp_part| leave, the body announces %u bytes but %u arrived.", parser->content_length,
              available);
    return nullptr;
  }
  // The boundary follows ";boundary=" (full form) or ";b=" (thin form).
  const char *marker = isp_stristr(type, ";boundary=");
  const char *boundary = nullptr;
  if (marker != nullptr) {
    boundary = marker + 10;
  } else if ((marker = isp_stristr(type, ";b=")) != nullptr) {
    boundary = marker + 3;
  }
  // Further blanks, colons and equals signs are skipped, so ";b= =x" gives "x". Without a marker
  // boundary stays null and is passed on so.
  if (boundary != nullptr) {
    while (*boundary == ' ' || *boundary == ':' || *boundary == '=') ++boundary;
  }
  // Passes the announced length, not available, so bytes of a following message stay out.
  return mssp_packet_parse(body, parser->content_length, boundary, nullptr);
}
