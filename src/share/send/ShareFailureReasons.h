#pragma once
// Why a network's post failed, in the words the app already uses for that failure, when no reply
// said why in the network's own words (ShareReplies.h reads those). The send operation gives every
// failed network one of these, so that each line of the "发送失败" alert says what to do next: try
// again once the network is back, later, or bind the account again. The partner log-ins and the
// community log-in (the quick composer's panel) use the same words for the same failures
// (PartnerAccountBinding.h).

#include <string>

namespace kit {
struct Error;
}
struct APIResponse;
struct SinaWeiboError;
struct TCWBError;

namespace share::reasons {

// No reply: the server refused or dropped the connection, or did not answer in time.
inline constexpr const char* kUnreachable = "无法连接到服务器，请检查网络后重试";
// Sent whole and never answered (timed out, its connection lost after it went): the network may
// have posted it. No failure: the post may already be there, and a resend would post it twice.
inline constexpr const char* kMayHavePosted = "已发出但没有收到回复，可能已经分享成功；请先去看看，再决定是否重发";
// A reply, but a failure status or nothing the network's form allows.
inline constexpr const char* kServerFailed = "服务器暂时无法响应，请稍后重试";
// The account's session is gone or refused: bind it again.
inline constexpr const char* kNotAuthorized = "未授权或授权已过期，请重新授权！";
inline constexpr const char* kExpired = "授权已过期，请重新授权！";
// This program has no client of the network to post with.
inline constexpr const char* kNoClient = "暂时无法登录";

// A request that ended without a reply (the kit's error): unreachable, or a server failure for a
// reply refused on its way (a redirect, a body past its bound).
std::string ofTransport(const kit::Error& error);
// The Sina Weibo client's failure: the transport's, a failure status, or a session it lacks.
std::string ofSina(const SinaWeiboError& error);
// The Tencent Weibo client's failure (may be null).
std::string ofTencent(const TCWBError* error);
// A QQ Zone share that failed before its reply could be read (retCode 1).
std::string ofQZone(const APIResponse& response);

// Whether a failed post was sent whole and never answered (kMayHavePosted), by each road's failure.
bool mayHavePosted(const kit::Error& error);
bool mayHavePosted(const SinaWeiboError& error);
bool mayHavePosted(const TCWBError* error);
bool mayHavePosted(const APIResponse& response);

}  // namespace share::reasons
