/*
 * Defines the settings through which the Tencent Weibo code gets its app credentials, hosts,
 * pasteboard name, cipher key texts and time limits. Each definition gives the lookup name, the
 * value's type, a value written as text even for integers, a flag that is true for the secret
 * ones, and a description. WBDataManager reads the board name and the two key texts at each use
 * and keeps no copy of them.
 */
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace tencentweibo::settings {

using kit::SettingType;

// clang-format off
const kit::Setting appKey{"tencentweibo.app_key", SettingType::String, "702318645", false,
                          "the app's Tencent Weibo app key"};
const kit::Setting appSecret{"tencentweibo.app_secret", SettingType::String, "a8595e2818eee9c7053eccfb791e38e6", true,
                             "the app's Tencent Weibo app secret"};
const kit::Setting redirectUri{"tencentweibo.redirect_uri", SettingType::String, "http://m.lumora.example.com/", false,
                               "the redirect URI registered for the Tencent Weibo web log-in"};
const kit::Setting openHost{"tencentweibo.open_host", SettingType::String, "https://open.tencentweibo.example.com", false,
                            "Tencent Weibo open-platform host (log-in page, token refresh, API)"};
const kit::Setting geocodeHost{"tencentweibo.geocode_host", SettingType::String, "http://rgeoc.tencentweibo.example.com", false,
                               "reverse-geocoding host of the Tencent Weibo composer"};
const kit::Setting exchangeBoard{"tencentweibo.exchange_board", SettingType::String, "tencentweibo.sdk.exchange", false,
                                 "name of the pasteboard shared with the Tencent Weibo app"};
// Sixteen characters, so TMEncryption::keyBytes takes the text whole; a longer text would count
// only by its first 16 bytes.
const kit::Setting requestKey{"tencentweibo.request_key", SettingType::String, "WbSdk#Req@2012v3", true,
                              "key text enciphering log-in requests to the Tencent Weibo app"};
// Replies have a key text of their own: loginApp enciphers with requestKey and handleOpenURL
// deciphers with this one, so the two must not be swapped.
const kit::Setting replyKey{"tencentweibo.reply_key", SettingType::String, "WbSdk#Rsp@2012v3", true,
                            "key text deciphering log-in replies from the Tencent Weibo app"};
const kit::Setting requestTimeoutSeconds{"tencentweibo.request_timeout_seconds", SettingType::Integer, "180", false,
                                         "time-out of a Tencent Weibo request"};
const kit::Setting requestDeadlineSeconds{"tencentweibo.request_deadline_seconds", SettingType::Integer, "180", false,
                                          "the longest a Tencent Weibo request (token refresh, picture) may take in all, in seconds"};
// clang-format on

}  // namespace tencentweibo::settings
