/*
 * Answers what the exchange asks about the screen, WeChat and the app's URLs. The URL builders
 * feed canOpen and open, which give false while there is no application object. The two property
 * list helpers turn a read or write error into an absent value, so the reason is lost to callers.
 */
#include "partners/wechat/WeChatApiUtil.h"

#include "kit/Pasteboard.h"
#include "kit/ui/Application.h"
#include "partners/wechat/AppCommunicate.h"
#include "partners/wechat/BinaryPropertyList.h"

namespace WeChatApiUtil {
namespace {

bool canOpen(const std::string& url) {
  auto* app = kit::Application::shared();
  return app && app->canOpenUrl(url);
}

bool open(const std::string& url) {
  auto* app = kit::Application::shared();
  return app && app->openUrl(url);
}

}  // namespace

bool is2xScreen() {
  // Measured at the first call and kept, so a later change of scale goes unnoticed.
  static const bool doubled = kit::Screen::scale() == 2.0;
  return doubled;
}

std::optional<kit::Value> propertyListFromData(const std::string& data) {
  auto list = wechat::plist::read(data);
  return list ? std::optional<kit::Value>(std::move(*list)) : std::nullopt;
}

std::optional<std::string> dataFromPropertyList(const kit::Value& list) {
  auto bytes = wechat::plist::write(list);
  return bytes ? std::optional<std::string>(std::move(*bytes)) : std::nullopt;
}

std::string getWeChatUrl(const std::string& appId) { return "weixin://app/" + appId + "/"; }
std::string getAppUrl(const std::string& appId) { return appId + "://"; }
bool isAppOpenUrl(const std::string& url, const std::string& appId) { return url.starts_with(getAppUrl(appId)); }
bool isAppInstalled(const std::string& appId) { return canOpen(getAppUrl(appId)); }
bool launchApp(const std::string& appId) { return open(getAppUrl(appId)); }
bool isWXAppSupportApi() { return canOpen("wechat://"); }

// Gives nothing when the board, its data, a readable list or a text under "version" is missing.
std::optional<std::string> _internal_getSDKVersion() {
  auto pasteboard = kit::Pasteboard::withName("wechat_sdk_infomation", false);
  if (!pasteboard) return std::nullopt;
  auto data = (*pasteboard)->dataForType(AppCommunicate::kContentType);
  if (!data) return std::nullopt;
  auto list = propertyListFromData(*data);
  if (!list) return std::nullopt;
  const kit::Value* version = list->find("version");
  if (!version || !version->asString()) return std::nullopt;
  return *version->asString();
}

std::string getSDKVersion() {
  if (auto version = _internal_getSDKVersion()) return *version;
  return isWXAppSupportApi() ? "1.0" : "";
}

}  // namespace WeChatApiUtil
