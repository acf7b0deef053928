#pragma once
// The app package's information in one table: identifier, names, version, icons and the URL
// schemes the app takes. The app registers the schemes with the user's scheme registry at start,
// and the build turns the same table into a desktop entry (lumora-desktop-entry), so that a
// browser or another program hands such a URL to `lumora URL` the way desktops do.

#include <filesystem>
#include <string>
#include <vector>

namespace app {

struct AppPackage {
  std::string identifier;   // reverse-domain id; also the desktop entry's file name
  std::string name;         // shown under the icon
  std::string displayName;  // the full name
  std::string version;
  std::vector<std::string> icons;    // names in the package's resources
  std::vector<std::string> schemes;  // URL schemes the app takes
};

const AppPackage& appPackage();

// Registers every scheme of the table with the running program as its handler, in one change of the
// registry; when that cannot be made (another program keeps the registry locked), logs one line
// and leaves the registry as it was.
void registerUrlSchemes(const std::filesystem::path& program);

// The desktop entry for the installed program at `exec` (MimeType=x-scheme-handler/... per scheme).
std::string desktopEntry(const std::string& exec);

}  // namespace app
