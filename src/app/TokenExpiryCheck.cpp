#include "app/TokenExpiryCheck.h"

#include <memory>

#include "kit/Background.h"
#include "kit/Clock.h"
#include "share/ShareInfoDao.h"

namespace app {

const std::vector<TokenExpiryKey>& tokenExpiryKeys() {
  static const std::vector<TokenExpiryKey> kKeys = {
      {"qq", "qq-expireTime", false},
      {"qzone", "qzone-expiration_date", true},
      {"sina", "sina-weibo-oauth-expireTime", true},
  };
  return kKeys;
}

TokenExpiries readTokenExpiries(const kit::UserDefaults& defaults) {
  TokenExpiries out;
  for (const TokenExpiryKey& k : tokenExpiryKeys()) {
    std::optional<double> expiry;
    if (auto value = defaults.value(k.key)) {
      // A value of the wrong kind tells no expiry time: it counts as unknown, like a missing one.
      if (k.isDate) {
        if (auto date = value->asDate()) expiry = date->secondsSince1970;
      } else if (value->type() == kit::Value::Type::Integer || value->type() == kit::Value::Type::Double) {
        expiry = value->asDouble();
      }
    }
    out[k.provider] = expiry;
  }
  return out;
}

std::vector<std::string> switchOffExpiringAccounts(ShareInfoDao& store, const TokenExpiries& expiries, double now) {
  std::vector<std::string> keysToRemove;
  for (const TokenExpiryKey& k : tokenExpiryKeys()) {
    const auto found = expiries.find(k.provider);
    const double* expiry = found != expiries.end() && found->second ? &*found->second : nullptr;
    // An expiry time that is missing or not a time says nothing of the token (the defaults may not
    // have been read this launch): only a known time near its end unbinds.
    if (!expiry) continue;
    std::optional<ShareInfo> account = store.loadShareInfo(k.provider);
    const bool expiring = account && account->on && *expiry - now < kTokenExpiryMarginSeconds;
    if (!expiring) continue;
    // Unbound on the user's behalf: the first accounts screen says why.
    if (store.switchOff(k.provider)) store.keepExpiryNotice(k.provider);
    keysToRemove.push_back(k.key);
  }
  return keysToRemove;
}

void startTokenExpiryCheck(const kit::LifeGuard& owner, std::function<void()> onDone) {
  const TokenExpiries expiries = readTokenExpiries(kit::UserDefaults::standard());
  const double now = kit::secondsSince1970();
  kit::runInBackground<std::vector<std::string>>(
      owner,
      [expiries, now](const kit::CancelFlag&) {
        ShareInfoDao store = ShareInfoDao::withOwnConnection();
        // Reading every account unbinds at once, in the store, those whose log-in is past its
        // expiry time (ShareInfoDao), so that no launch shows them bound.
        (void)store.autoLoadAllShareInfoItems();
        return switchOffExpiringAccounts(store, expiries, now);
      },
      [onDone = std::move(onDone)](std::vector<std::string> keys) {
        kit::UserDefaults& defaults = kit::UserDefaults::standard();
        for (const std::string& key : keys) defaults.remove(key);
        if (!keys.empty()) (void)defaults.synchronize();
        if (onDone) onDone();
      });
}

}  // namespace app
