#pragma once
// The device's IPv4 address as the Tencent Weibo calls send it ("clientip").

#include <string>
#include <vector>

namespace tcwb {

struct InterfaceAddress {
  std::string name;
  std::string address;  // dotted IPv4 text
};

// Every interface that is up with an IPv4 address, one entry per interface, in the system's order.
std::vector<InterfaceAddress> upInterfaceAddresses();
// The second interface found (the first is as a rule the loopback interface); the first when there
// is only one; "127.0.0.1" when there is none.
std::string deviceIPAdress();

}  // namespace tcwb
