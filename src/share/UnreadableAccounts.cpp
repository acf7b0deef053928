#include "share/UnreadableAccounts.h"

#include <string>

#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "share/ShareInfoDao.h"

namespace share {

namespace {

// The community log-in is the id in the defaults; without its password (in the keychain) it
// cannot post, so it ends as an unbinding ends it (the name stays, to be offered again).
void endCommunityLogIn() {
  auto& defaults = kit::UserDefaults::standard();
  for (const char* key : {"vanu_uid", "vanu_psw", "vanu_password"}) defaults.set(key, std::string());
  (void)defaults.synchronize();
}

}  // namespace

bool tellUnreadableAccounts() {
  const auto lost = ShareInfoDao::takeUnreadableAccounts();
  if (lost.empty()) return false;
  std::string names;
  ShareInfoDao store;
  for (const std::string& provider : lost) {
    names += (names.empty() ? "" : ", ") + provider;
    if (!store.markNotBound(provider)) kit::log(kit::LogLevel::Warning, "%s stays marked bound", provider.c_str());
  }
  if (lost.contains("vanu")) endCommunityLogIn();
  kit::log(kit::LogLevel::Warning, "share accounts whose tokens could not be read are unbound: %s", names.c_str());
  kit::AlertView::make(kAccountsUnreadableTitle, kAccountsUnreadableMessage, nullptr, "确定")->show();
  return true;
}

}  // namespace share
