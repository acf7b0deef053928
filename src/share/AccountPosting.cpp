/*
 * Keeps one installed check and one user-id reader behind a mutex, and sorts a failed token read
 * into a reason. setPostingCheck replaces both functions under one lock. The two lookups copy
 * their function out under the lock and call it after release, so a slow callback blocks no other
 * thread and one that calls back in here cannot deadlock.
 */
#include "share/AccountPosting.h"

#include <mutex>

#include "kit/Keychain.h"

namespace share {
namespace {

struct InstalledCheck {
  std::mutex mutex;
  PostingCheck check;
  AccountUserId userId;
};
InstalledCheck& installed() {
  static InstalledCheck held;
  return held;
}

}  // namespace

bool unbindsTheAccount(PostingRefusal why) { return why == PostingRefusal::Expired; }

PostingRefusal refusalOfToken(const kit::Result<std::string>& token) {
  if (token && !token->empty()) return PostingRefusal::None;
  if (!token && kit::Keychain::isRefusal(token.error())) return PostingRefusal::KeychainRefused;
  // Only a NotFound error, or a token that was read but is empty, gets past this line; for those
  // the state of the keychain file decides, and an intact file gives TokenMissing.
  if (!token && token.error().code != kit::ErrorCode::NotFound) return PostingRefusal::KeychainUnreadable;
  // Not there: in a file this launch set aside or refused, or simply not kept.
  switch (kit::Keychain::fileLoss()) {
    case kit::Keychain::FileLoss::Damaged:
      return PostingRefusal::KeychainDamaged;
    case kit::Keychain::FileLoss::Refused:
      return PostingRefusal::KeychainRefused;
    case kit::Keychain::FileLoss::None:
      break;
  }
  return PostingRefusal::TokenMissing;
}

void setPostingCheck(PostingCheck check, AccountUserId userId) {
  InstalledCheck& held = installed();
  std::lock_guard lock(held.mutex);
  held.check = std::move(check);
  held.userId = std::move(userId);
}

std::string accountUserId(const std::string& provider) {
  AccountUserId reader;
  {
    InstalledCheck& held = installed();
    std::lock_guard lock(held.mutex);
    reader = held.userId;
  }
  return reader ? reader(provider) : std::string();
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
