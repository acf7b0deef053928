#include "store/DamagedStores.h"

#include <mutex>
#include <utility>

namespace store {

namespace {
std::mutex gMutex;
std::vector<std::string> gReplaced;
}  // namespace

void noteReplacedStore(const std::string& what) {
    std::lock_guard lock(gMutex);
    gReplaced.push_back(what);
}

std::vector<std::string> takeReplacedStores() {
    std::lock_guard lock(gMutex);
    return std::exchange(gReplaced, {});
}

}  // namespace store
