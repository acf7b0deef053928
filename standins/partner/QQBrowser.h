#pragma once
// The partner app playing the desktop's web browser for a QQ Connect browser log-in: it fetches the
// log-in page the app opened, posts its form back with the stand-in's test account and a scripted
// choice, and opens the page's redirect (the app's "tencent<app id>://..." reply), as it came or
// forged.

#include <functional>
#include <string>

namespace partner {

// `mode`: "allow" or "cancel" (the choice posted; the reply opened as it came), or a forged reply
// after allowing: "forge-state" (another state), "forge-serial" (a serial never asked for),
// "forge-cb" (a "cb" that is no script name). Logs "page STATUS", "redirect STATUS" (the reply
// itself carries a token and is not logged) and "open STATUS".
void playQQBrowser(const std::string& url, const std::string& mode, const std::function<void(const std::string&)>& log,
                   const std::function<int(const std::string&)>& open);

}  // namespace partner
