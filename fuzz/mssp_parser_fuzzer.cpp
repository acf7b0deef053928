// Fuzzes the MSSP parser. The first byte chooses the boundary (bit 0) and the size of the pieces
// the byte-fed parser gets (the other bits); a message must parse the same whole and in pieces.
#include "speech/engine/mssp_message.h"
#include "speech/engine/mssp_parser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

mssp_message *parse_in_pieces(const uint8_t *data, size_t size, const char *boundary, size_t step) {
  mssp_parser *parser = mssp_parser_new(boundary);
  if (parser == nullptr) return nullptr;
  for (size_t at = 0; at < size; at += step) mssp_parser_feed(parser, data + at, size - at < step ? size - at : step);
  int error = 0;
  mssp_message *message = mssp_parser_finish(parser, &error);
  mssp_parser_release(parser);
  return message;
}

void use(mssp_message *message) {
  uint32_t size = mssp_packet_size(message);
  if (size > 0) {
    std::vector<char> out(size);
    mssp_packet_build(message, out.data(), &size);
  }
  uint32_t length = 0;
  mssp_get_param(message, "cmd", &length, nullptr);
  for (mssp_content *part = mssp_next_content(message, nullptr); part != nullptr;
       part = mssp_next_content(message, part)) {
    mssp_content_data(part, &length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const char *boundary = (data[0] & 1) ? "--" : nullptr;
  size_t step = 1 + (data[0] >> 1);
  ++data;
  --size;
  mssp_message *whole = mssp_packet_parse(data, static_cast<uint32_t>(size), boundary, nullptr);
  mssp_message *pieces = parse_in_pieces(data, size, boundary, step);
  if ((whole == nullptr) != (pieces == nullptr)) __builtin_trap();  // the result must not depend on the pieces
  if (whole != nullptr) use(whole);
  mssp_release_message(whole);
  mssp_release_message(pieces);
  return 0;
}
