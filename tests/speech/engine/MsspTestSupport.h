// Helpers shared by the MSSP tests: building a message into a string and reading parameters.
#pragma once

#include "speech/engine/msc_errors.h"
#include "speech/engine/mssp_message.h"
#include "speech/engine/mssp_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace engine_test {

// Turns the C message calls into values a test can compare: build and parse go between a message
// and its wire bytes, param and data_of copy values out, and message_ptr releases the message when
// it goes out of scope.
struct message_deleter {
  void operator()(mssp_message *message) const { mssp_release_message(message); }
};
using message_ptr = std::unique_ptr<mssp_message, message_deleter>;

inline std::string build(mssp_message *message) {
  std::string out(mssp_packet_size(message), '\0');
  uint32_t length = static_cast<uint32_t>(out.size());
  // length goes in as the room in out and comes back as the bytes written, to which the resize
  // then trims.
  EXPECT_EQ(mssp_packet_build(message, out.data(), &length), MSC_OK);
  out.resize(length);
  return out;
}

inline std::string param(mssp_message *message, const char *name, mssp_content *part = nullptr) {
  uint32_t length = 0;
  const char *value = mssp_get_param(message, name, &length, part);
  // A present but empty value gives an empty string, so <absent> tells the two apart.
  return value == nullptr ? std::string("<absent>") : std::string(value, length);
}

inline message_ptr parse(const std::string &bytes, const char *boundary = nullptr) {
  return message_ptr(mssp_packet_parse(bytes.data(), static_cast<uint32_t>(bytes.size()), boundary, nullptr));
}

inline std::string data_of(const mssp_content *part) {
  uint32_t length = 0;
  const void *data = mssp_content_data(part, &length);
  return data == nullptr ? std::string() : std::string(static_cast<const char *>(data), length);
}

}  // namespace engine_test
