#include "share/UnreadableAccounts.h"

#include <string>

#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "net/VanuUtils.h"
#include "share/ShareInfoDao.h"

namespace share {

bool tellUnreadableAccounts() {
  const auto lost = ShareInfoDao::takeUnreadableAccounts();
  if (lost.empty()) return false;
  std::string names;
  ShareInfoDao store;
  for (const std::string& provider : lost) {
    names += (names.empty() ? "" : ", ") + provider;
    if (!store.markNotBound(provider)) kit::log(kit::LogLevel::Warning, "%s stays marked bound", provider.c_str());
  }
  // The community log-in is the id in the defaults; without its password (in the keychain) it
  // cannot post, so it ends as an unbinding ends it.
  if (lost.contains("vanu")) VanuUtils::forgetLogIn();
  kit::log(kit::LogLevel::Warning, "share accounts whose tokens could not be read are unbound: %s", names.c_str());
  kit::AlertView::make(kAccountsUnreadableTitle, kAccountsUnreadableMessage, nullptr, "确定")->show();
  return true;
}

}  // namespace share
