#pragma once
// The Tencent Weibo client's deployment settings (see kit/Settings.h for where values come from).
// Hosts are scheme and host ("https://open.tencentweibo.example.com"), without a trailing slash.

#include "kit/Settings.h"

namespace tencentweibo::settings {

extern const kit::Setting appKey;                 // "tencentweibo.app_key"
extern const kit::Setting appSecret;              // "tencentweibo.app_secret" (secret)
extern const kit::Setting redirectUri;            // "tencentweibo.redirect_uri"
extern const kit::Setting openHost;               // "tencentweibo.open_host": authorize page, token refresh, "/api/"
extern const kit::Setting geocodeHost;            // "tencentweibo.geocode_host": reverse geocoding ("/rgeoc/")
extern const kit::Setting exchangeBoard;          // "tencentweibo.exchange_board": the board shared with the app
extern const kit::Setting requestKey;             // "tencentweibo.request_key" (secret): enciphers app requests
extern const kit::Setting replyKey;               // "tencentweibo.reply_key" (secret): deciphers app replies
extern const kit::Setting requestTimeoutSeconds;  // "tencentweibo.request_timeout_seconds"
// "tencentweibo.request_deadline_seconds": the longest a request may take in all (the time-out
// counts silence, which a server sending just fast enough never leaves).
extern const kit::Setting requestDeadlineSeconds;

}  // namespace tencentweibo::settings
