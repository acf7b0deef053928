#pragma once
// The Renren client's deployment settings (see kit/Settings.h for where values come from).
// Base URLs are scheme and host ("https://api.renren.com"), without a trailing slash.

#include "kit/Settings.h"

namespace renren::settings {

extern const kit::Setting apiKey;                 // "renren.api_key" (secret): the OAuth client_id
extern const kit::Setting appId;                  // "renren.app_id"
extern const kit::Setting apiBaseUrl;             // "renren.api_base_url": REST calls
extern const kit::Setting oauthBaseUrl;           // "renren.oauth_base_url": password grant, authorisation page
extern const kit::Setting widgetBaseUrl;          // "renren.widget_base_url": widget dialogs, the redirect target
extern const kit::Setting graphBaseUrl;           // "renren.graph_base_url": the session-key exchange
extern const kit::Setting requestTimeoutSeconds;  // "renren.request_timeout_seconds"
// "renren.request_deadline_seconds": the longest a call or token exchange may take in all (the
// time-out counts silence, which a server sending just fast enough never leaves).
extern const kit::Setting requestDeadlineSeconds;
extern const kit::Setting ua;           // "renren.ua": the client token every web dialog sends
extern const kit::Setting payPassword;  // "renren.pay_password" (secret, no default): checks pay results

}  // namespace renren::settings
