#pragma once
// The WeChat client's deployment settings (see kit/Settings.h for where values come from).

#include "kit/Settings.h"

namespace wechat::settings {

extern const kit::Setting appId;       // "wechat.app_id": "wx" and 16 lower-case hex digits
extern const kit::Setting installUrl;  // "wechat.install_url": WeChat's page in the app store
// "wechat.answer_wait_seconds": how long a screen waits for WeChat's answer to a message it was
// handed before it takes the hand-off as failed.
extern const kit::Setting answerWaitSeconds;

}  // namespace wechat::settings
