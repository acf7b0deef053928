#pragma once
// Deployment settings of the QQ Connect client: its service hosts and the statistics cipher key.

#include "kit/Settings.h"

namespace qqconnect::settings {

// The Open API base URL (https, ends in "/"); API paths are appended to it.
extern const kit::Setting openApiBaseUrl;
// The statistics host (scheme and host, no path); uploads go to "/qqconnectutil/sdk" there.
extern const kit::Setting statisticsHost;
// The app's QQ Connect app id; the app declares the URL scheme "tencent" + this id.
extern const kit::Setting appId;
// The OAuth base URL (ends in "/"): log-in pages under it ("oauth2.0/m_authorize").
extern const kit::Setting oauthBaseUrl;
// The bare host name of the web log-in's redirect, also the host the network watch probes.
extern const kit::Setting redirectHost;
// The host of the browser log-in's replies in "tencent<app id>://<host>/...".
extern const kit::Setting replyHost;
// The usage-report host (scheme and host); reports go to "/report/report" there.
extern const kit::Setting reportHost;
// The connect host (scheme and host) of the remote policy ("/qqconnectopen/openapi/policy_conf").
extern const kit::Setting policyHost;
// The static web host of the story page (scheme and host): "/open/mobile/sendstory/..." there.
extern const kit::Setting storyHost;
// The RC4 key of the statistics uploads and their replies (secret).
extern const kit::Setting statisticsRc4Key;
// "qqconnect.request_deadline_seconds": the longest an Open API request may take in all (the
// time-out counts silence, which a server sending just fast enough never leaves).
extern const kit::Setting requestDeadlineSeconds;

}  // namespace qqconnect::settings
