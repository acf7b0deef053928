/*
 * Connects the partner clients to the app: start-up hands them their ids and the app's package
 * facts, and incoming URLs are routed by their first two characters. The scheme list built here
 * also feeds the package table, so the schemes the app registers and those told to QQ Connect come
 * from one function. WeChat's responses come back through onResp and go out as a notification.
 */
#include "app/PartnerClients.h"

#include "app/AppPackage.h"
#include "app/TencentWeiboRoute.h"
#include "kit/NotificationCenter.h"
#include "kit/Paths.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/wechat/MMApiRegister.h"
#include "partners/wechat/WeChatSettings.h"

namespace app {
namespace {

// Its leading "te" is what handleOpenURL matches to send the URL to QQ Connect.
std::string qqConnectScheme() { return "tencent" + qqconnect::settings::appId.string(); }

// What the QQ Connect client reads of the app: the schemes it declares and its name.
kit::Dictionary qqConnectAppInfo(const AppPackage& package) {
  // Follows the layout of an Info.plist: an array of URL types, each a dictionary holding an array
  // of schemes. Only the partner schemes go in, not the app's own.
  kit::Array schemes;
  for (const std::string& scheme : partnerUrlSchemes()) schemes.emplace_back(scheme);
  kit::Dictionary urlType{{"CFBundleURLSchemes", kit::Value(std::move(schemes))}};
  return {{"CFBundleURLTypes", kit::Value(kit::Array{kit::Value(std::move(urlType))})},
          {"CFBundleDisplayName", kit::Value(package.displayName)}};
}

WXAppBundleInfo bundleInfoOf(const AppPackage& package) {
  return {kit::Paths::resources().string(), package.identifier, package.displayName, package.name, package.icons, {}};
}

}  // namespace

std::vector<std::string> partnerUrlSchemes() {
  return {SinaWeibo::callbackSchemeForKey(sina::settings::appKey.string()), wechat::settings::appId.string(),
          tencentWeiboReplyScheme(), qqConnectScheme()};
}

void PartnerClients::startUp() {
  MMApiRegister::setBundleInfo(bundleInfoOf(appPackage()));
  (void)WXApi::registerApp(wechat::settings::appId.string());
  TcApiTool::setAppInfo(qqConnectAppInfo(appPackage()));
  // Calling startUp again would destroy the previous client, leaving pointers obtained from
  // sinaweibo() dangling.
  sinaweibo_ = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                           sina::settings::redirectUri.string());
  (void)SinaWeiboAuthStore::restore(*sinaweibo_);
}

bool PartnerClients::handleOpenURL(const std::string& url) {
  // The match is case-sensitive, and a URL shorter than two characters falls through to Sina
  // Weibo.
  const std::string prefix = url.substr(0, 2);
  if (prefix == "wx") return WXApi::handleOpenURL(url, this);
  // A route that yields no value counts as not handled.
  if (prefix == "wb") return routeTencentWeiboUrl(url).value_or(false);
  if (prefix == "te") return TencentOAuth::HandleOpenURL(url);
  // Before startUp there is no client, and the URL is reported as not handled.
  return sinaweibo_ ? sinaweibo_->handleOpenURL(url) : false;
}

void PartnerClients::onResp(const std::shared_ptr<BaseResp>& response) {
  kit::NotificationCenter::defaultCenter().post(kOnRespNotification, response);
}

}  // namespace app
