#include "app/AppPackage.h"

#include "app/AppInfo.h"
#include "app/PartnerClients.h"
#include "kit/Log.h"
#include "kit/UrlSchemes.h"

namespace app {

const AppPackage& appPackage() {
  static const AppPackage package{
      .identifier = "org.lumora.Lumora",
      .name = "Lumora",
      .displayName = "Lumora recipes",
      .version = bundleVersion(),
      .icons = {"Icon.png", "Icon@2x.png"},
      // The app's own scheme; the partner clients add theirs below.
      .schemes = {"lumora"},
  };
  static const AppPackage withPartners = [] {
    AppPackage p = package;
    for (auto& scheme : partnerUrlSchemes()) p.schemes.push_back(scheme);
    return p;
  }();
  return withPartners;
}

void registerUrlSchemes(const std::filesystem::path& program) {
  // One change for all of them: a registry another program keeps locked costs the launch one bounded
  // wait and one log line, and the app starts without its schemes.
  const auto& schemes = appPackage().schemes;
  if (auto done = kit::UrlSchemes::registerHandlers(schemes, {program.string()}); !done) {
    std::string names;
    for (const auto& scheme : schemes) names += (names.empty() ? "" : " ") + scheme;
    kit::log(kit::LogLevel::Warning, "cannot register URL schemes %s: %s", names.c_str(), done.error().message.c_str());
  }
}

std::string desktopEntry(const std::string& exec) {
  const AppPackage& p = appPackage();
  std::string mime;
  for (const auto& scheme : p.schemes) mime += "x-scheme-handler/" + scheme + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         p.name +
         "\n"
         "GenericName=" +
         p.displayName +
         "\n"
         "Exec=" +
         exec +
         " %u\n"
         "Icon=" +
         p.identifier +
         "\n"
         "Terminal=false\n"
         "Categories=Utility;\n"
         "MimeType=" +
         mime +
         "\n"
         "X-Lumora-Version=" +
         p.version + "\n";
}

}  // namespace app
