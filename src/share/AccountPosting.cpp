#include "share/AccountPosting.h"

#include <mutex>

namespace share {
namespace {

struct InstalledCheck {
  std::mutex mutex;
  PostingCheck check;
};
InstalledCheck& installed() {
  static InstalledCheck held;
  return held;
}

}  // namespace

void setPostingCheck(PostingCheck check) {
  InstalledCheck& held = installed();
  std::lock_guard lock(held.mutex);
  held.check = std::move(check);
}

PostingRefusal postingRefusal(const std::string& provider) {
  PostingCheck check;
  {
    InstalledCheck& held = installed();
    std::lock_guard lock(held.mutex);
    check = held.check;
  }
  return check ? check(provider) : PostingRefusal::None;
}

}  // namespace share
