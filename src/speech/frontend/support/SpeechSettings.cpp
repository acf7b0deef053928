/*
 * Defines the deployment settings as namespace-scope constants, each built from a key, a value
 * type, a built-in default, a secrecy flag and a description. Other code reads them through the
 * extern declarations and asks for the text where it needs it. The page address is the one derived
 * value, put together on demand from the host setting.
 */
#include "speech/frontend/support/SpeechSettings.h"

namespace speech::settings {

using kit::SettingType;

const kit::Setting serviceUrl("speech.service_url", SettingType::String, "http://speech.lumora.example:1028/index.htm",
                              false, "the speech service's recognition address");
const kit::Setting appId("speech.app_id", SettingType::String, "6c2e91d7", false, "the voice search's speech app id");
const kit::Setting helpHost("speech.help_host", SettingType::String, "http://speech.lumora.example", false,
                            "scheme and host of the speech help page (path /msc/help.html)");
const kit::Setting advertServiceUrl("speech.advert_service_url", SettingType::String,
                                    "http://speech.lumora.example:1028/tcys.htm", false,
                                    "the advert download's service address");
const kit::Setting advertAppId("speech.advert_app_id", SettingType::String, "b83f05a2", false,
                               "the app id the advert download logs in with");
// The true argument marks this value as secret; the other settings here pass false.
const kit::Setting advertPassword("speech.advert_password", SettingType::String, "583014", true,
                                  "the password the advert download logs in with");
const kit::Setting advertLinkUser("speech.advert_link_user", SettingType::String, "lumora", false,
                                  "the user name advert links carry in their query");
const kit::Setting probeUrl("speech.probe_url", SettingType::String, "http://speech.lumora.example/", false,
                            "the address the network status test fetches when given none");

// Plain joining, so the host value must carry its scheme and no trailing slash, or the path would
// start with two.
std::string helpPageUrl() { return helpHost.string() + "/msc/help.html"; }

}  // namespace speech::settings
