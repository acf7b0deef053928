/*
 * Forms the app's reply scheme and passes matching URLs to the engine.
 */
#include "app/TencentWeiboRoute.h"

#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace app {

std::string tencentWeiboReplyScheme() { return "wb" + tencentweibo::settings::appKey.string(); }

std::optional<bool> routeTencentWeiboUrl(const std::string& url) {
  // Only the prefix is compared, not the app key that follows it.
  if (!url.starts_with("wb")) return std::nullopt;
  return TCWBEngine::handleAppReply(url);
}

}  // namespace app
