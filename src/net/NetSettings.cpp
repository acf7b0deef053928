/*
 * Defines the deployment settings by key, each with its value type, a default written as text
 * whatever the type, a flag that marks a secret and a description. A const object at namespace
 * scope is private to its source file unless it was declared extern first, so the header has to
 * stay included here or other files fail to link.
 */
#include "net/NetSettings.h"

namespace net::settings {

using kit::SettingType;

// clang-format off
const kit::Setting recipeHostWifi{"recipe.host_wifi", SettingType::String, "127.0.0.1:8780", false,
                                  "recipe-service host used on Wi-Fi"};
const kit::Setting recipeHostWwan{"recipe.host_wwan", SettingType::String, "127.0.0.1:8781", false,
                                  "recipe-service host used on mobile data"};
// Past the longest time-out a screen gives (90 s), with room for its one retry.
const kit::Setting recipeRequestDeadlineSeconds{"recipe.request_deadline_seconds", SettingType::Double, "180", false,
                                                "the longest a recipe-service request may take in all, however "
                                                "steadily a slow reply trickles in"};
// The default is 10 * 1024 * 1024, or 10 MiB. It counts unpacked bytes, so a small compressed
// reply can still go over it.
const kit::Setting maxPictureBytes{"recipe.max_picture_bytes", SettingType::Integer, "10485760", false,
                                   "the largest recipe picture downloaded, in bytes once unpacked; a larger "
                                   "reply is cut off and fails as any picture that cannot be had"};
// The one entry here whose secret flag is true.
const kit::Setting vanuTokenSalt{"vanu.token_salt", SettingType::String, "7d20c9e4f1b8a36e5c0d92f7a4e18b3c6f5d0a2e9",
                                 true, "salt appended to Vanu request tokens"};
const kit::Setting storePage{"app.store_page", SettingType::String, "https://lumora.example.com/app", false,
                             "the product's store page, opened to update"};
const kit::Setting reviewSite{"app.review_site", SettingType::String, "itms-apps://store.lumora.example.com", false,
                              "scheme and host of the store page where the app is rated"};
const kit::Setting storeId{"app.store_id", SettingType::String, "0", false, "the app's identifier on its store"};
const kit::Setting makerWebSite{"maker.web_site", SettingType::String, "https://www.lumora.example.com/", false,
                                "the maker's web site"};
const kit::Setting makerMobileWebSite{"maker.mobile_web_site", SettingType::String, "https://m.lumora.example.com/",
                                      false, "the maker's mobile web site"};
const kit::Setting statisticsMaxQueuedFiles{"statistics.max_queued_files", SettingType::Integer, "20", false,
                                            "most statistics files kept while uploads fail; the oldest go first"};
const kit::Setting probeHost{"network.probe_host", SettingType::String, "www.example.com", false,
                             "public web host whose reachability the connectivity monitor watches"};
// NetworkReachability reads this each time it starts a new check, so a changed value counts from
// the next check on.
const kit::Setting secondProbeHost{"network.second_probe_host", SettingType::String, "www.example.org", false,
                                   "public web host the older network-type monitor checks"};
// clang-format on

}  // namespace net::settings
