/*
 * Defines the Sina Weibo client's settings, with defaults given as text and the key and secret
 * flagged as secret; the header's extern declarations give these constants external linkage.
 */
#include "partners/sina/SinaSettings.h"

namespace sina::settings {

using kit::SettingType;

// clang-format off
const kit::Setting appKey{"sina.app_key", SettingType::String, "4172958306", true,
                          "the app's Sina Weibo app key (client_id)"};
const kit::Setting appSecret{"sina.app_secret", SettingType::String, "5f765ceb32684e0373f139c6b490734f", true,
                             "the app's Sina Weibo app secret"};
const kit::Setting redirectUri{"sina.redirect_uri", SettingType::String, "https://www.lumora.example.com/", false,
                               "the redirect address registered for the Sina Weibo app key (the maker's web site)"};
const kit::Setting openPlatformUrl{"sina.open_platform_url", SettingType::String, "https://api.weibo.com", false,
                                   "scheme and host of the Sina Weibo open platform"};
// When false, a log-in goes straight to the authorisation page without trying the Weibo app.
const kit::Setting multitasking{"sina.multitasking", SettingType::Bool, "true", false,
                                "whether the device multitasks (a Sina Weibo log-in may switch to its app)"};
const kit::Setting requestDeadlineSeconds{"sina.request_deadline_seconds", SettingType::Double, "30", false,
                                          "the longest a Sina Weibo request may take in all, in seconds"};
// clang-format on

}  // namespace sina::settings
