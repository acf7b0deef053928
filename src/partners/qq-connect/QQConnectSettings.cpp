/*
 * Defines the constants through which the QQ Connect code looks up its hosts, app id, cipher key
 * and time limit. Each entry gives a lookup key, a value type, a default written as text, a flag
 * and a description. The header's extern declarations must stay included here, because a const at
 * namespace scope is otherwise private to its source file.
 */
#include "partners/qq-connect/QQConnectSettings.h"

namespace qqconnect::settings {

using kit::SettingType;

// clang-format off
const kit::Setting openApiBaseUrl{"qqconnect.open_api_base_url", SettingType::String,
                                  "https://openapi.qq-connect.example/", false,
                                  "QQ Connect Open API base URL (ends in /)"};
// No slash at the end, unlike the base URLs: the upload path brings its own.
const kit::Setting statisticsHost{"qqconnect.statistics_host", SettingType::String,
                                  "https://stat.qq-connect.example", false,
                                  "QQ Connect statistics host (uploads go to /qqconnectutil/sdk)"};
// Kept as text because OpenApi::registerApp appends an app id to "tencent" to form the scheme.
const kit::Setting appId{"qqconnect.app_id", SettingType::String, "108527364", false,
                         "QQ Connect app id (the app declares the scheme tencent<id>)"};
const kit::Setting oauthBaseUrl{"qqconnect.oauth_base_url", SettingType::String,
                                "https://graph.qq-connect.example/", false,
                                "QQ Connect OAuth base URL (ends in /)"};
const kit::Setting redirectHost{"qqconnect.redirect_host", SettingType::String, "auth.qq-connect.example", false,
                                "QQ Connect web log-in redirect host (bare host name; also probed for reachability)"};
const kit::Setting replyHost{"qqconnect.reply_host", SettingType::String, "tauth.qq-connect.example", false,
                             "QQ Connect browser log-in reply host (tencent<id>://<host>/...)"};
const kit::Setting reportHost{"qqconnect.report_host", SettingType::String,
                              "https://report.qq-connect.example", false,
                              "QQ Connect usage-report host (reports go to /report/report)"};
// ConfigManager joins this directly to kPolicyPath, which starts with a slash, so one at the end
// here would double it.
const kit::Setting policyHost{"qqconnect.policy_host", SettingType::String,
                              "https://connect.qq-connect.example", false,
                              "QQ Connect policy host (/qqconnectopen/openapi/policy_conf)"};
const kit::Setting storyHost{"qqconnect.story_host", SettingType::String, "https://qzs.qq-connect.example", false,
                             "QQ Connect story page host (/open/mobile/sendstory/sdk_sendstory_v1.3.html)"};
// The only entry with the flag set to true. RC4 is symmetric, so both ends must hold the same key,
// and a change on one side alone makes the data unreadable to the other.
const kit::Setting statisticsRc4Key{"qqconnect.statistics_rc4_key", SettingType::String,
                                    "e5b02c7d91f4a3068d2e7c1b5f90a4d3", true,
                                    "RC4 key of the QQ Connect statistics uploads"};
// The default is text here too, although the type is Double.
const kit::Setting requestDeadlineSeconds{"qqconnect.request_deadline_seconds", SettingType::Double, "60", false,
                                          "the longest a QQ Connect request (Open API, statistics upload) may take in all, in seconds"};
// clang-format on

}  // namespace qqconnect::settings
