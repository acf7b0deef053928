#pragma once
// The Sina Weibo client's deployment settings (see kit/Settings.h for where values come from).

#include "kit/Settings.h"

namespace sina::settings {

extern const kit::Setting appKey;       // "sina.app_key" (secret): the app's key, 10 digits
extern const kit::Setting appSecret;    // "sina.app_secret" (secret): 32 lower-case hex digits
extern const kit::Setting redirectUri;  // "sina.redirect_uri": registered for the key
// "sina.open_platform_url": scheme and host of the open platform, no trailing slash
// ("https://api.weibo.com"); tests point it at the stand-in ("http://127.0.0.1:PORT").
extern const kit::Setting openPlatformUrl;
extern const kit::Setting multitasking;  // "sina.multitasking": whether the device multitasks
// "sina.request_deadline_seconds": the longest a request may take in all, however steadily a slow
// server trickles bytes (the request's time-out counts silence, which a server sending just fast
// enough never leaves).
extern const kit::Setting requestDeadlineSeconds;

}  // namespace sina::settings
