#include "partners/qq-connect/QQConnectSettings.h"

namespace qqconnect::settings {

using kit::SettingType;

// clang-format off
const kit::Setting openApiBaseUrl{"qqconnect.open_api_base_url", SettingType::String,
                                  "https://openapi.qq-connect.example/", false,
                                  "QQ Connect Open API base URL (ends in /)"};
const kit::Setting statisticsHost{"qqconnect.statistics_host", SettingType::String,
                                  "https://stat.qq-connect.example", false,
                                  "QQ Connect statistics host (uploads go to /qqconnectutil/sdk)"};
const kit::Setting statisticsRc4Key{"qqconnect.statistics_rc4_key", SettingType::String,
                                    "e5b02c7d91f4a3068d2e7c1b5f90a4d3", true,
                                    "RC4 key of the QQ Connect statistics uploads"};
// clang-format on

}  // namespace qqconnect::settings
