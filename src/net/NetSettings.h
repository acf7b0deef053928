#pragma once
// The deployment settings of the services and pages the app talks to (see kit/Settings.h for where
// values come from). Hosts are "host:port"; request URLs are "http://" + host + "/rireze/mtmpfile/" + path.

#include "kit/Settings.h"

namespace net::settings {

extern const kit::Setting recipeHostWifi;                // "recipe.host_wifi"
extern const kit::Setting recipeHostWwan;                // "recipe.host_wwan"
extern const kit::Setting recipeRequestDeadlineSeconds;  // "recipe.request_deadline_seconds"
extern const kit::Setting maxPictureBytes;               // "recipe.max_picture_bytes"
extern const kit::Setting vanuTokenSalt;                 // "vanu.token_salt" (secret)
extern const kit::Setting storePage;                     // "app.store_page"
extern const kit::Setting reviewSite;                    // "app.review_site"
extern const kit::Setting storeId;                       // "app.store_id"
extern const kit::Setting makerWebSite;                  // "maker.web_site"
extern const kit::Setting makerMobileWebSite;            // "maker.mobile_web_site"
extern const kit::Setting statisticsMaxQueuedFiles;      // "statistics.max_queued_files"
extern const kit::Setting probeHost;                     // "network.probe_host"
extern const kit::Setting secondProbeHost;               // "network.second_probe_host"

}  // namespace net::settings
