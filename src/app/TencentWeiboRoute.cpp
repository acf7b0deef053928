#include "app/TencentWeiboRoute.h"

#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace app {

std::string tencentWeiboReplyScheme() { return "wb" + tencentweibo::settings::appKey.string(); }

std::optional<bool> routeTencentWeiboUrl(const std::string& url, WBApiDelegate* delegate) {
  if (!url.starts_with("wb")) return std::nullopt;
  TCWBEngine engine(tencentweibo::settings::appKey.string(), tencentweibo::settings::appSecret.string(),
                    tencentweibo::settings::redirectUri.string());
  return engine.handleOpenURL(url, delegate);
}

}  // namespace app
