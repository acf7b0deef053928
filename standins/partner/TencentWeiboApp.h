#pragma once
// The partner app's Tencent Weibo part: it reads the app's enciphered log-in request from the
// exchange board, checks its signature with the stand-in app's secret and answers as the script asks.

#include <functional>
#include <string>

namespace partner {

// `mode`: "ok" (code 0 with a stand-in token and the request's "reserver" echoed), "code=N" (a failure
// code), "badsig", "short", "garbage", "stranger" (a token echoing another reserver than the
// request's), "silent" (reads the request and answers nothing). Logs "request ok" or "request bad: why", then
// "reply MODE" and, unless silent, opens "wb<app key>://sdk" and logs "open STATUS".
void answerTencentWeiboLogin(const std::string& board, const std::string& mode,
                             const std::function<void(const std::string&)>& log,
                             const std::function<int(const std::string&)>& open);

}  // namespace partner
