// The Tencent Weibo client's readers of outside input: the first byte picks one, the rest is the input.
//   0: token texts ("k=v&..." from the log-in page's fragment and the token refresh)
//   1: reply bodies (UTF-8 or GB 18030 JSON)
//   2: a deciphered "wblogin" reply from the Tencent Weibo app
//   3: the same bytes as the enciphered board text, deciphered first

#include <cstddef>
#include <cstdint>
#include <string>

#include "QuietLogs.h"
#include "partners/tencent-weibo/TCWBReply.h"
#include "partners/tencent-weibo/TCWBTokenText.h"
#include "partners/tencent-weibo/TMEncryption.h"
#include "partners/tencent-weibo/WBDataManager.h"

namespace {
constexpr const char* kSecret = "a83d5e0f2c917b4e6d08f3a1c5b29e70";
constexpr const char* kReplyKey = "WbSdk#Rsp@2012v3";

void checkReply(const std::string& text) {
  auto reply = WBDataManager::parseLoginReply(text, kSecret);
  if (reply && !reply->success && reply->code >= 0) __builtin_trap();  // failures map to negative codes
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      for (const auto& [key, value] : tcwb::createDicforAccesstoken(input))
        if (key.find('&') != std::string::npos || value.find('=') != std::string::npos) __builtin_trap();
      break;
    }
    case 1: {
      auto parsed = tcwb::parseReply(input);
      if (!parsed && parsed.error().code != 100 && parsed.error().code != 101) __builtin_trap();
      break;
    }
    case 2:
      checkReply(input);
      break;
    default:
      if (auto text = TMEncryption::stringDecryption(input, kReplyKey)) checkReply(*text);
      break;
  }
  return 0;
}
