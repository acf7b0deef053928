#pragma once
// The stores made afresh since the last call (store::takeReplacedStores), each as "<store> ->
// <name its damaged file was set aside as>", without the "-2", "-3" a set-aside name takes beside an
// older one: what a test compares.

#include <string>
#include <vector>

#include "store/DamagedStores.h"

namespace testsupport {

inline std::vector<std::string> takeReplacedStores() {
  std::vector<std::string> named;
  for (const store::ReplacedStore& replaced : store::takeReplacedStores()) {
    std::string aside = replaced.aside;
    if (const auto at = aside.rfind(".damaged-"); at != std::string::npos) aside.erase(at + 8);
    named.push_back(replaced.what + " -> " + aside);
  }
  return named;
}

}  // namespace testsupport
