#pragma once
// The work behind WBApi: the version check, the request and the reply of the app log-in. The pure
// steps (building the request text, reading a reply) are separate so that tests and the fuzz target
// reach them without a board.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partners/tencent-weibo/WBApi.h"

namespace WBDataManager {

// What the app is told about us: shown by the app on its log-in page.
struct AppIdentity {
  std::string name = "Lumora";
  std::string bundleIdentifier = "org.lumora.Lumora";
  std::string iconPng;  // the icon's PNG bytes (the package's "Icon.png" when left empty)
};
void setAppIdentity(AppIdentity identity);
const AppIdentity& appIdentity();

// 1, 0 or -1 as `a` is newer than, as new as or older than `b` ("3.10" > "3.9.5").
int compareVersion(const std::string& a, const std::string& b);
// The app's result code as the delegate gets it.
int errCodeFromWeiboErr(int code);

bool isWeiboAppSupport();
bool loginApp(const std::string& appKey, const std::string& appSecret, const std::string& reserver);
bool handleOpenURL(const std::string& url, WBApiDelegate* delegate);

// The request text before enciphering.
struct LoginRequest {
  std::string appKey;
  std::int64_t time = 0;
  std::uint32_t random = 0;
  std::string bundleIdentifier;
  std::string iconDigest;
  std::string appName;
  std::string reserver;
};
std::string requestSignature(const std::string& appKey, std::int64_t time, std::uint32_t random,
                             const std::string& appSecret);
std::string requestText(const LoginRequest& request, const std::string& appSecret);

// A deciphered reply: a failure code with its message, or a signed success.
struct LoginReply {
  bool success = false;
  int code = 0;         // as mapped by errCodeFromWeiboErr (failures only)
  std::string message;  // failures
  std::string name;     // successes
  WBToken token;
};
// Nothing for a reply that is not "wblogin", too short, or badly signed.
std::optional<LoginReply> parseLoginReply(const std::string& text, const std::string& appSecret);

// The process-wide log-in state: whether a request is waiting for its reply. The reset forgets the
// request, so that a reply that comes for it later is refused unread.
bool isLoginPending();
void resetLoginState();

}  // namespace WBDataManager
