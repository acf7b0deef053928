/*
 * Defines the client's settings, each with its key, value type, value and description;
 * WXApi::getWXAppInstallUrl hands out installUrl.
 */
#include "partners/wechat/WeChatSettings.h"

namespace wechat::settings {

using kit::SettingType;

// clang-format off
const kit::Setting appId{"wechat.app_id", SettingType::String, "wx3e9d07b1c54a28f6", false,
                         "the app's WeChat app id (also a URL scheme the app takes)"};
const kit::Setting installUrl{"wechat.install_url", SettingType::String,
                              "http://store.lumora.example.com/cn/app/id414478124?mt=8", false,
                              "where WeChat is installed from"};
// Whole seconds; the value is written as text like the others, and the type says Integer.
const kit::Setting answerWaitSeconds{"wechat.answer_wait_seconds", SettingType::Integer, "60", false,
                                     "how long WeChat may take to answer a message handed to it"};
// clang-format on

}  // namespace wechat::settings
