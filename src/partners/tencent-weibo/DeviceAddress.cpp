/*
 * Reads the system's interface list afresh on each call and picks one IPv4 address from it as
 * text.
 */
#include "partners/tencent-weibo/DeviceAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace tcwb {

std::vector<InterfaceAddress> upInterfaceAddresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An entry without an address has a null ifa_addr, so that is tested before the family is
    // read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)) continue;
    const std::string name = entry->ifa_name ? entry->ifa_name : "";
    // An interface with several IPv4 addresses has one entry for each; the first one is kept.
    const bool seen = std::any_of(found.begin(), found.end(), [&](const auto& a) { return a.name == name; });
    if (seen) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
    found.push_back({name, text});
  }
  freeifaddrs(list);
  return found;
}

std::string deviceIPAdress() {
  const auto found = upInterfaceAddresses();
  if (found.size() >= 2) return found[1].address;
  if (found.size() == 1) return found[0].address;
  return "127.0.0.1";
}

}  // namespace tcwb
