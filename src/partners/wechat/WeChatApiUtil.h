#pragma once
// Helpers of the WeChat exchange: the screen question of the icon choice, property lists, the URLs
// of WeChat and of the app, and the version WeChat published.

#include <optional>
#include <string>

#include "kit/Value.h"

namespace WeChatApiUtil {

// Whether the screen has exactly two pixels per point (asked once).
bool is2xScreen();
std::optional<kit::Value> propertyListFromData(const std::string& data);
std::optional<std::string> dataFromPropertyList(const kit::Value& list);
std::string getWeChatUrl(const std::string& appId);  // "weixin://app/<id>/"
std::string getAppUrl(const std::string& appId);     // "<id>://"
bool isAppOpenUrl(const std::string& url, const std::string& appId);
bool isAppInstalled(const std::string& appId);
bool launchApp(const std::string& appId);
// Whether an installed WeChat speaks this API ("wechat://" opens).
bool isWXAppSupportApi();
// The "version" WeChat wrote on "wechat_sdk_infomation", if any.
std::optional<std::string> _internal_getSDKVersion();
// That version, else "1.0" when the API is spoken, else "".
std::string getSDKVersion();

}  // namespace WeChatApiUtil
