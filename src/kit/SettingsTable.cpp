// The one table of deployment settings. Adding a setting is one line here.
// Hosts are "host:port"; request URLs are "http://" + host + "/rireze/mtmpfile/" + path.

#include "kit/Settings.h"

namespace kit::Settings {

const std::vector<SettingDef>& table() {
    static const std::vector<SettingDef> kTable = {
        // key                     type                  default             secret  meaning
        {"recipe.host_wifi",       SettingType::String,  "127.0.0.1:8780",   false, "recipe-service host used on Wi-Fi"},
        {"recipe.host_wwan",       SettingType::String,  "127.0.0.1:8781",   false, "recipe-service host used on mobile data"},
        {"network.kind",           SettingType::String,  "auto",             false, "auto, wifi, wwan or none"},
        {"network.poll_ms",        SettingType::Integer, "2000",             false, "how often the notifier looks at the network"},
        {"http.max_body_bytes",    SettingType::Integer, "16777216",         false, "largest reply body kept in memory, unpacked; a larger one fails"},
        {"log.level",              SettingType::String,  "info",             false, "debug, info, warning or error"},
        {"keychain.backend",       SettingType::String,  "auto",             false, "auto, secret-service or file"},
        {"app.store_page",         SettingType::String,  "https://lumora.example.com/app", false, "the product's store page, opened to update"},
        {"maker.web_site",         SettingType::String,  "https://www.lumora.example.com/", false, "the maker's web site"},
        {"maker.mobile_web_site",  SettingType::String,  "https://m.lumora.example.com/", false, "the maker's mobile web site"},
        {"app.launch_hold_ms",     SettingType::Integer, "1500",             false, "how long the launch picture stays up (0: not at all)"},
        {"update.version_check_folder", SettingType::String, "MobileAPI/Version", false, "client folder of the text version check"},
        {"statistics.max_queued_files", SettingType::Integer, "20",         false, "most statistics files kept while uploads fail; the oldest go first"},
        {"vanu.token_salt",        SettingType::String,  "7d20c9e4f1b8a36e5c0d92f7a4e18b3c6f5d0a2e9", true, "salt appended to Vanu request tokens"},
    };
    return kTable;
}

}  // namespace kit::Settings
