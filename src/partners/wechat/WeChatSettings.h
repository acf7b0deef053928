#pragma once
// The WeChat client's deployment settings (see kit/Settings.h for where values come from).

#include "kit/Settings.h"

namespace wechat::settings {

extern const kit::Setting appId;       // "wechat.app_id": "wx" and 16 lower-case hex digits
extern const kit::Setting installUrl;  // "wechat.install_url": WeChat's page in the app store

}  // namespace wechat::settings
