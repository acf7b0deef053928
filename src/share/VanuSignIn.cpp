#include "share/VanuSignIn.h"

#include <optional>

#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "net/VanuUtils.h"
#include "share/ShareInfoDao.h"

namespace share {
namespace {

// The log-in kept before this one, to put back should this one not be stored: a log-in never costs
// the user one that was saved.
struct SavedLogIn {
  std::string userId, name, type;
  std::optional<std::string> password;  // nullopt when the keychain holds none or cannot be read
};

// What is saved of the community's log-in, or why it cannot be told (the settings not read): then no
// log-in is stored over it, for putting back what was not read would erase it.
kit::Result<SavedLogIn> savedLogIn() {
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  SavedLogIn saved;
  for (auto [key, into] : {std::pair{"vanu_uid", &saved.userId}, std::pair{"vanu_name", &saved.name},
                           std::pair{"vanu_type", &saved.type}}) {
    const kit::Found<std::string> value = defaults.stringIfKnown(key);
    if (!value) return std::unexpected(value.error());
    *into = value->value_or("");
  }
  // A keychain that cannot be read now (refused or damaged) gives no password to put back: the
  // earlier one stays in that file, which the next secret stored sets aside, never erases; so the
  // log-in goes on (into a keychain of its own) and a failure puts back the settings alone.
  const kit::Found<std::string> password =
      kit::Keychain::lookUp(VanuUtils::kPasswordService, VanuUtils::kPasswordAccount);
  if (password) saved.password = *password;
  return saved;
}

// What the failed log-in wrote goes: the earlier log-in is put back (its password only where the
// keychain gave it, so that nothing unread is written over), or, with none, nothing is kept.
void restore(const SavedLogIn& earlier) {
  if (earlier.userId.empty()) {
    VanuUtils::clearUserLoginData();
    // Half a log-in would show the community bound in one place and not in another.
    (void)ShareInfoDao().insert({"vanu", "", "", "", "", false, false});
    return;
  }
  if (earlier.password) {
    (void)VanuUtils::saveUserId(earlier.userId, *earlier.password, earlier.name, earlier.type);
    return;
  }
  auto& defaults = kit::UserDefaults::standard();
  defaults.set("vanu_uid", earlier.userId);
  defaults.set("vanu_name", earlier.name);
  defaults.set("vanu_type", earlier.type);
  (void)defaults.synchronize();
}

}  // namespace

bool signInToVanu(const std::string& userId, const std::string& password, const std::string& name,
                  const std::string& loginType) {
  // Without the accounts' database (it cannot be read this launch) the account could not be stored:
  // nothing is written, and the log-in saved before stays as it was.
  if (!ShareInfoDao().db()) {
    kit::logText(kit::LogLevel::Warning, "the community log-in could not be stored: shared.sqlite is not open");
    return false;
  }
  const kit::Result<SavedLogIn> earlier = savedLogIn();
  if (!earlier) {
    kit::log(kit::LogLevel::Warning, "the community log-in could not be stored: the saved one cannot be read (%s)",
             earlier.error().describe().c_str());
    return false;
  }
  // The community's record carries the user id where the partners keep their tokens.
  if (VanuUtils::saveUserId(userId, password, name, loginType) &&
      ShareInfoDao().insert({"vanu", userId, userId, "xauth", userId, true, true})) {
    kit::NotificationCenter::defaultCenter().post(kVanuSignedInNotification);
    return true;
  }
  kit::logText(kit::LogLevel::Warning, "the community log-in could not be stored");
  restore(*earlier);
  return false;
}

}  // namespace share
