// Byte-fed HTTP/1.1 message parser for the speech wire: the start line of a request or a reply,
// header lines, and a body framed by its one length header ("Content-Length" or "CL").
// Every line, the header count and the body size are capped by the constants below; the
// header pool is made at its full size; a failure is final. Pipelined bytes after one message
// are left to the caller (http_parser_reset starts the next message).
// Threads: none; a parser is used by one thread. Locking: none.
#pragma once

#include "speech/engine/mssp_message.h"

#include <cstddef>
#include <cstdint>

constexpr size_t HTTP_MAX_START_LINE = 255;  // a first line must be shorter than 256
constexpr size_t HTTP_MAX_HEADER_LINE = 1024;
constexpr int HTTP_MAX_HEADERS = 32;
constexpr size_t HTTP_HEADER_POOL_SIZE = 8192;  // names and values of one head
constexpr size_t HTTP_MAX_TARGET = 1023;
constexpr uint32_t HTTP_MAX_BODY_SIZE = 8u << 20;

enum http_message_kind { HTTP_KIND_REQUEST = 0, HTTP_KIND_RESPONSE = 1 };

struct http_parser;

// max_body: bodies announced larger fail with 10117. keep_body: the parser keeps a copy of the
// body (made at the announced size once the head is complete).
http_parser *http_parser_new(int kind, uint32_t max_body, int keep_body);
void http_parser_release(http_parser *parser);
void http_parser_reset(http_parser *parser);
// Consumes bytes up to the end of one message (consumed may be null). 0, or the failure code
// (10109 malformed, 10117 body too large), which every later call repeats.
int http_parser_feed(http_parser *parser, const void *bytes, size_t length, size_t *consumed);
bool http_parser_done(const http_parser *parser);        // head and whole body are in
bool http_parser_head_done(const http_parser *parser);   // the blank line after the headers is in
bool http_parser_start_done(const http_parser *parser);  // the first line is in
int http_parser_error(const http_parser *parser);
int http_parser_status(const http_parser *parser);          // replies
const char *http_parser_method(const http_parser *parser);  // requests
const char *http_parser_target(const http_parser *parser);  // requests
// The first header of this name (any case), terminated; null when absent.
const char *http_parser_header(const http_parser *parser, const char *name);
int http_parser_header_count(const http_parser *parser);
// Name and value of the index-th header in the order received; false outside the range.
bool http_parser_header_at(const http_parser *parser, int index, const char **name, const char **value);
bool http_parser_has_length(const http_parser *parser);
uint32_t http_parser_content_length(const http_parser *parser);
uint32_t http_parser_head_size(const http_parser *parser);  // bytes up to and with the blank line
const unsigned char *http_parser_body(const http_parser *parser, uint32_t *length);  // keep_body only

// The MSSP message carried by a parsed head and its body bytes (available of them at hand):
// the boundary comes from the content-type header. Null when the head has no content type or
// no length header, or announces more bytes than are available (logged).
mssp_message *http_parser_mssp(const http_parser *parser, const void *body, uint32_t available);
