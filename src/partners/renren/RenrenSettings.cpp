/*
 * Defines the Renren client's settings, each built from a lookup key, a value type, a default
 * written as text whatever the type, a secret flag and a description. The header has to be
 * included here: a namespace-scope const is private to its file unless an extern declaration comes
 * first, and other files could not link to these objects.
 */
#include "partners/renren/RenrenSettings.h"

namespace renren::settings {

using kit::SettingType;

// clang-format off
const kit::Setting apiKey{"renren.api_key", SettingType::String, "2d8f44c3619f2d5388c5351024decb55", true,
                          "the app's Renren API key (OAuth client_id)"};
const kit::Setting appId{"renren.app_id", SettingType::String, "648203", false, "the app's Renren app id"};
const kit::Setting apiBaseUrl{"renren.api_base_url", SettingType::String, "https://api.renren.com", false,
                              "Renren REST host (restserver.do)"};
const kit::Setting oauthBaseUrl{"renren.oauth_base_url", SettingType::String, "https://graph.renren.com", false,
                                "Renren OAuth host (token endpoint, authorisation page)"};
const kit::Setting widgetBaseUrl{"renren.widget_base_url", SettingType::String, "https://widget.renren.com", false,
                                 "Renren widget host (dialogs and their redirect target)"};
// Shares its default with the OAuth host but is a setting of its own, so overriding one leaves the
// other where it was.
const kit::Setting graphBaseUrl{"renren.graph_base_url", SettingType::String, "https://graph.renren.com", false,
                                "Renren host of the token-to-session-key exchange"};
const kit::Setting requestTimeoutSeconds{"renren.request_timeout_seconds", SettingType::Double, "90", false,
                                         "time-out of a Renren REST call, in seconds (fractions allowed)"};
// By default equal to the silence time-out above; raising only that one gains nothing once this
// total limit is reached.
const kit::Setting requestDeadlineSeconds{"renren.request_deadline_seconds", SettingType::Double, "90", false,
                                          "the longest a Renren call, token exchange or head picture may take in all, in seconds"};
const kit::Setting ua{"renren.ua", SettingType::String, "c40e7b2d9a61f58e03b7d4a2e9c16f05", false,
                      "the client token sent as \"ua\" with every Renren web dialog"};
// Marked secret, as the API key is.
const kit::Setting payPassword{"renren.pay_password", SettingType::String, "", true,
                               "the app's Renren pay password, which pay results are checked with"};
// clang-format on

}  // namespace renren::settings
