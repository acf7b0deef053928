// Byte-fed MSSP parser: turns received bytes, in pieces of any size, into an mssp_message.
// Every line, section, part and count is capped by a constant below; buffers are made at their
// largest size when the parser (or a part of known length) is created; a failure is final.
// Threads: none; a parser is used by one thread. Locking: none.
#pragma once

#include "speech/engine/mssp_message.h"

#include <cstddef>
#include <cstdint>

constexpr size_t MSSP_MAX_HEADER_LINE = 512;       // one part header line, CR LF excluded
constexpr int MSSP_MAX_HEADER_LINES = 16;          // header lines of one part
constexpr size_t MSSP_MAX_PARAM_SECTION = 16384;   // the parameter section, CR LF excluded
constexpr int MSSP_MAX_PARTS = 64;                 // extra parts of one message
constexpr uint32_t MSSP_MAX_PART_SIZE = 4u << 20;  // body of one part

struct mssp_parser;

// boundary: the multipart boundary named by the carrying HTTP header (the first line must then
// be "--" + boundary), or null for a message that starts with its parameter section.
mssp_parser *mssp_parser_new(const char *boundary);
void mssp_parser_release(mssp_parser *parser);
// 0 while the bytes fit the format; else the failure code, which every later call repeats.
int mssp_parser_feed(mssp_parser *parser, const void *bytes, size_t length);
// Ends the input: the parsed message (the caller owns it), or null with *error set.
mssp_message *mssp_parser_finish(mssp_parser *parser, int *error);

// One-call parse of a whole message. key (may be null) gets the message's key record.
mssp_message *mssp_packet_parse(const void *bytes, uint32_t length, const char *boundary, mssp_key_info **key);
