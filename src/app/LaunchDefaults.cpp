#include "app/LaunchDefaults.h"

#include "net/VanuUtils.h"

namespace app {

const std::vector<DefaultSetting>& launchDefaults() {
  static const std::vector<DefaultSetting> kDefaults = {
      {"vanu_uid", ""},        {"vanu_psw", ""},
      {"vanu_password", ""},   {"vanu_name", ""},
      {"vanu_type", ""},       {"version_not_remind", "1.0"},
      {"apns-version", "1.0"}, {"download-image-wwan", false},
      {"apns-open", true},     {"showGuideView", true},
  };
  return kDefaults;
}

void initializeUserDefaults(kit::UserDefaults& defaults) {
  for (const DefaultSetting& d : launchDefaults()) defaults.registerDefault(d.key, d.value);
  // An older version kept the password digest here; it belongs with the password.
  (void)VanuUtils::moveDigestToKeychain();
}

}  // namespace app
