#pragma once
// Puts the kit's network look ("network.kind" auto) on a made-up set of interfaces: a folder laid
// out like /sys/class/net, one folder per interface with its "operstate" and, for a Wi-Fi link, a
// "wireless" folder.

#include "kit/Settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct NetworkInterface {
  const char* name;
  const char* state;  // "up", "down", "unknown"
  bool wireless = false;
};

// Each call lays the interfaces out afresh in one folder under `under` and points the look at it:
// a running notifier's watch on that folder tells of the change, as the system tells of a real one.
inline void useNetworkInterfaces(const std::filesystem::path& under, const std::vector<NetworkInterface>& interfaces) {
  const auto folder = under / "net";
  std::filesystem::create_directories(folder);
  for (const auto& old : std::filesystem::directory_iterator(folder)) {
    const bool kept = std::any_of(interfaces.begin(), interfaces.end(),
                                  [&](const NetworkInterface& link) { return old.path().filename() == link.name; });
    if (!kept) std::filesystem::remove_all(old.path());
  }
  for (const NetworkInterface& link : interfaces) {
    std::filesystem::create_directories(folder / link.name);
    std::ofstream(folder / link.name / "operstate") << link.state << "\n";
    if (link.wireless)
      std::filesystem::create_directories(folder / link.name / "wireless");
    else
      std::filesystem::remove_all(folder / link.name / "wireless");
  }
  kit::Settings::setOverride("network.interfaces_dir", folder.string());
  kit::Settings::setOverride("network.kind", "auto");
}

}  // namespace testsupport
