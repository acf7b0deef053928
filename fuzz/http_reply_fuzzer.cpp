// Fuzzes the HTTP reply handling: the reply functions and the exchange's reply check (status,
// length, MSSP body, "ret") over a receive buffer, and the byte-fed parser (requests and replies,
// chosen by bit 0 of the first byte) whole and in pieces.
#include "speech/engine/http_message.h"
#include "speech/engine/http_parser.h"
#include "speech/engine/msc_exchange.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct outcome {
  int error;
  bool done;
  size_t consumed;
};

outcome feed(int kind, const uint8_t *data, size_t size, size_t step) {
  http_parser *parser = http_parser_new(kind, HTTP_MAX_BODY_SIZE, 1);
  outcome result{0, false, 0};
  for (size_t at = 0; at < size && !http_parser_done(parser) && result.error == 0; at += step) {
    size_t used = 0;
    result.error = http_parser_feed(parser, data + at, size - at < step ? size - at : step, &used);
    result.consumed += used;
  }
  result.done = http_parser_done(parser);
  if (result.done) {
    uint32_t length = 0;
    const unsigned char *body = http_parser_body(parser, &length);
    mssp_release_message(http_parser_mssp(parser, body, length));
  }
  http_parser_release(parser);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  int kind = (data[0] & 1) ? HTTP_KIND_REQUEST : HTTP_KIND_RESPONSE;
  size_t step = 1 + (data[0] >> 1);
  ++data;
  --size;

  http_response_message *response = http_new_response_message(static_cast<uint32_t>(size + 1));
  if (response == nullptr) return 0;
  if (size > 0) memcpy(response->buffer, data, size);
  response->buffer[size] = '\0';
  response->length = static_cast<uint32_t>(size);
  http_parse_response_front(response);
  mssp_release_message(http_parse_mssp_part(response));
  char location[HTTP_LOCATION_SIZE];
  http_parse_location(response, location, sizeof location);
  mssp_message *message = nullptr;
  int checked = parse_http_response_msg(response, &message, nullptr);
  if ((checked == 0) != (message != nullptr)) __builtin_trap();  // a message exactly when the reply passed
  mssp_release_message(message);
  http_release_response_message(response);

  outcome whole = feed(kind, data, size, size == 0 ? 1 : size);
  outcome pieces = feed(kind, data, size, step);
  if (whole.error != pieces.error || whole.done != pieces.done || whole.consumed != pieces.consumed) __builtin_trap();
  return 0;
}
