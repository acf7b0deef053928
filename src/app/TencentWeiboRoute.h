#pragma once
// The application's route for Tencent Weibo app replies: a URL beginning with "wb" goes to the engine
// whose log-in waits for the app (TCWBEngine::handleAppReply), whose caller hears the outcome; with
// no log-in waiting, the reply is dropped unread and nothing is stored. The app delegate's URL
// routing sends "wb" URLs here, and the app declares the reply scheme below.

#include <optional>
#include <string>

namespace app {

// The scheme the Tencent Weibo app answers on: "wb" + app key.
std::string tencentWeiboReplyScheme();
// Nothing for a URL that is not a "wb" URL; else whether a log-in took it as the app's reply.
std::optional<bool> routeTencentWeiboUrl(const std::string& url);

}  // namespace app
