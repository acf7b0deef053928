#pragma once
// Text helpers of the Tencent Weibo client: checking UTF-8, reading GB 18030 replies, and file
// names made from user names.

#include <optional>
#include <string>
#include <string_view>

namespace tcwb {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// GB 18030 bytes as UTF-8; nothing when the bytes are not GB 18030.
std::optional<std::string> gb18030ToUtf8(std::string_view bytes);
// The reply text: the bytes themselves when they are UTF-8, else read as GB 18030.
std::optional<std::string> replyText(std::string_view bytes);

}  // namespace tcwb

// A user name as one plain file name: percent-escaped ("/" included), never "." or "..".
std::string tcwbSafeFileName(const std::string& name);
