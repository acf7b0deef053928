#pragma once
// The partner-token expiry check run at each activation: an account whose token expires within three
// hours is switched off in the share-account store (not bound, not shared to, its tokens removed, a
// notice kept for the first accounts screen) and its expiry key leaves the user defaults, so the user
// binds it again. An expiry key that is missing
// or holds no time unbinds nothing and removes nothing here (the settings may not have been read this
// launch). Every account is read first, so that one whose client's log-in is past its expiry time is
// marked unbound at once, its tokens left in place (ShareInfoDao); what a launch cannot read unbinds
// nothing.
//
// The store work runs on a worker thread with a database connection of its own (the launch's open
// connection stays on the main thread); the expiry keys are read before it and removed after it, on
// the main thread. The user's last choice stands: an account bound again after that read (its new
// expiry key written before its row) is neither switched off on the old key's word nor loses its new
// key. The worker decides each account under the store's write lock against its key as it is then,
// and a key is removed only while it still holds the time first read.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/UserDefaults.h"

class ShareInfoDao;

namespace app {

inline constexpr double kTokenExpiryMarginSeconds = 10800;  // 3 hours

struct TokenExpiryKey {
  const char* provider;
  const char* key;
  bool isDate;  // a date value; otherwise a number of seconds since 1970
};
// "qq", "qzone", "sina", in the order they are checked.
const std::vector<TokenExpiryKey>& tokenExpiryKeys();

// provider -> expiry in seconds since 1970; nothing when the key has no value or holds no time.
using TokenExpiries = std::map<std::string, std::optional<double>>;
TokenExpiries readTokenExpiries(const kit::UserDefaults& defaults);

// Switches off each expiring account the store holds whose expiry key still holds the time in
// `expiries` (read before); returns the expiry keys to remove.
std::vector<std::string> switchOffExpiringAccounts(ShareInfoDao& store, const TokenExpiries& expiries, double now);

// Removes those of `keys` that still hold the time in `expiries`; true when one was removed.
bool removeExpiryKeys(kit::UserDefaults& defaults, const std::vector<std::string>& keys, const TokenExpiries& expiries);

// Called with the provider where the check has decided, under the accounts' write lock, to switch
// an account off, before it does; none by default. For a test that makes the user's binding there.
using ExpiryDecisionObserver = void (*)(const char* provider);
void observeExpiryDecisions(ExpiryDecisionObserver observer);

// The whole check (sinaWeiboOauthExpireTimeCheck): reads the defaults now, does the store work on a
// worker with its own connection to the user database, then removes the keys and synchronises the
// defaults on the main thread and calls onDone, unless `owner` is gone by then.
void startTokenExpiryCheck(const kit::LifeGuard& owner, std::function<void()> onDone = {});

}  // namespace app
