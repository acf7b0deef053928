#pragma once
// What a share tells when WeChat cannot take its message, in the share screen's words, which the
// detail screen's quick composer uses too.

namespace share {

inline constexpr const char* kNoWeixinMessage = "还没有安装微信，需要安装后才能分享";
// WeChat is there, but the message could not be handed to it (its board could not be written).
inline constexpr const char* kWeixinRefusedMessage = "微信发送异常，请稍候发送";

}  // namespace share
