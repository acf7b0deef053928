#pragma once
// Tells the recipe service the device's push token and the app version (sendTokenOfSoftUpdate), on
// a thread of its own. The reply's result is only logged.

#include <functional>
#include <string>

namespace app {

// "MobileAPI/ApplePush/version_save.php?cid=cook_iphone&token=<hex>&version=<version>" on the
// mobile-data host.
std::string deviceTokenUploadUrl(const std::string& hexToken, const std::string& version);
// The token as the log shows it: its first and last four characters, enough to tell tokens apart
// without writing one whole where others may read it. A token of eight characters or fewer shows
// none of them.
std::string deviceTokenForLog(const std::string& hexToken);
// Runs the upload on a detached thread; onFinished (tests) runs there once it is over.
void sendTokenOfSoftUpdate(const std::string& hexToken, const std::string& version,
                           std::function<void()> onFinished = {});

}  // namespace app
