#pragma once
// Deployment settings of the speech front end: the speech service, its help page, the advert
// service's log-in and the address of the network probe.
#include "kit/Settings.h"

namespace speech::settings {

extern const kit::Setting serviceUrl;        // "speech.service_url": the recognition service
extern const kit::Setting appId;             // "speech.app_id": the voice search's app id
extern const kit::Setting helpHost;          // "speech.help_host": host of "/msc/help.html"
extern const kit::Setting advertServiceUrl;  // "speech.advert_service_url"
extern const kit::Setting advertAppId;       // "speech.advert_app_id"
extern const kit::Setting advertPassword;    // "speech.advert_password" (secret)
extern const kit::Setting advertLinkUser;    // "speech.advert_link_user": user name in advert links
extern const kit::Setting probeUrl;          // "speech.probe_url": the network probe's address

// "<help host>/msc/help.html"
std::string helpPageUrl();

}  // namespace speech::settings
