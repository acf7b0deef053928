#pragma once
// The app's registration entry on "wechat_register": one dictionary per app id with the app's icon
// bytes, identifier, name and id, made from the app package's information (which the app hands
// over at launch with setBundleInfo).

#include <optional>
#include <string>
#include <vector>

#include "kit/Pasteboard.h"
#include "kit/Value.h"

// What the registration reads of the app's package.
struct WXAppBundleInfo {
  std::string bundleFolder;  // where the icon files are
  std::string identifier;    // "appIdentifier"; empty: left out
  std::string displayName;   // preferred for "appName" when not empty
  std::string name;
  std::optional<std::vector<std::string>> iconFiles;  // the package's icon list, when it has one
  std::string iconFile;                               // the single icon name, when it has one
};

namespace MMApiRegister {

void setBundleInfo(WXAppBundleInfo info);
const WXAppBundleInfo& bundleInfo();

std::string getRegisterPasteboardName();  // "wechat_register"
std::optional<kit::Dictionary> getRegisterDictionary(const kit::Pasteboard& pasteboard);
// The icon's path: the list's first entry that fits the screen (with "@2x" on a 2x screen, without
// elsewhere), else its last entry; else the single icon; else "Icon@2x.png" or "Icon.png".
std::string getIconString();
kit::Dictionary buildAppDictionary(const std::string& appId);
bool registerApp(const std::string& appId);

}  // namespace MMApiRegister
