#pragma once
// The application's route for Tencent Weibo app replies: a URL beginning with "wb" goes to a new
// TCWBEngine made with the app's keys, whose answer is the route's answer; the engine is released
// afterwards (the log-in reaches other engines through the keychain). The app delegate's URL routing
// sends "wb" URLs here, and the app declares the reply scheme below.

#include <optional>
#include <string>

class WBApiDelegate;

namespace app {

// The scheme the Tencent Weibo app answers on: "wb" + app key.
std::string tencentWeiboReplyScheme();
// Nothing for a URL that is not a "wb" URL; else whether the engine handled it. `delegate` also
// hears the app log-in's outcome (the app delegate passes none: it implements neither operation).
std::optional<bool> routeTencentWeiboUrl(const std::string& url, WBApiDelegate* delegate = nullptr);

}  // namespace app
