#include "app/TokenExpiryCheck.h"

#include <algorithm>
#include <atomic>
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

namespace {

// The key's expiry time in seconds since 1970, or nothing when it has no value or holds no time.
std::optional<double> readTokenExpiry(const kit::UserDefaults& defaults, const TokenExpiryKey& k) {
  const auto value = defaults.value(k.key);
  if (!value) return std::nullopt;
  // A value of the wrong kind tells no expiry time: it counts as unknown, like a missing one.
  if (k.isDate) {
    if (auto date = value->asDate()) return date->secondsSince1970;
    return std::nullopt;
  }
  if (value->type() == kit::Value::Type::Integer || value->type() == kit::Value::Type::Double) return value->asDouble();
  return std::nullopt;
}

std::atomic<ExpiryDecisionObserver> gDecisionObserver{nullptr};

std::optional<double> expiryOf(const TokenExpiries& expiries, const char* provider) {
  const auto found = expiries.find(provider);
  return found == expiries.end() ? std::nullopt : found->second;
}

}  // namespace

TokenExpiries readTokenExpiries(const kit::UserDefaults& defaults) {
  TokenExpiries out;
  for (const TokenExpiryKey& k : tokenExpiryKeys()) out[k.provider] = readTokenExpiry(defaults, k);
  return out;
}

std::vector<std::string> switchOffExpiringAccounts(ShareInfoDao& store, const TokenExpiries& expiries, double now) {
  std::vector<std::string> keysToRemove;
  for (const TokenExpiryKey& k : tokenExpiryKeys()) {
    const std::optional<double> expiry = expiryOf(expiries, k.provider);
    // An expiry time that is missing or not a time says nothing of the token (the defaults may not
    // have been read this launch): only a known time near its end unbinds.
    if (!expiry) continue;
    // Decided under the store's lock against the key as it stands: a binding writes its expiry time
    // before its row, so one made since the snapshot either shows here by a key of its own, and is
    // left alone, or stores its row after this switch-off, over it.
    const ShareInfoDao::WriteLock deciding;
    if (readTokenExpiry(kit::UserDefaults::standard(), k) != expiry) continue;
    std::optional<ShareInfo> account = store.loadShareInfo(k.provider);
    const bool expiring = account && account->on && *expiry - now < kTokenExpiryMarginSeconds;
    if (!expiring) continue;
    if (const ExpiryDecisionObserver observer = gDecisionObserver.load()) observer(k.provider);
    // Unbound on the user's behalf: the first accounts screen says why.
    if (store.switchOff(k.provider)) store.keepExpiryNotice(k.provider);
    keysToRemove.push_back(k.key);
  }
  return keysToRemove;
}

void observeExpiryDecisions(ExpiryDecisionObserver observer) { gDecisionObserver.store(observer); }

bool removeExpiryKeys(kit::UserDefaults& defaults, const std::vector<std::string>& keys,
                      const TokenExpiries& expiries) {
  bool removed = false;
  for (const TokenExpiryKey& k : tokenExpiryKeys()) {
    if (std::find(keys.begin(), keys.end(), k.key) == keys.end()) continue;
    // A key that changed since the snapshot is a new binding's: it stays.
    if (readTokenExpiry(defaults, k) != expiryOf(expiries, k.provider)) continue;
    defaults.remove(k.key);
    removed = true;
  }
  return removed;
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
      [expiries, onDone = std::move(onDone)](std::vector<std::string> keys) {
        kit::UserDefaults& defaults = kit::UserDefaults::standard();
        if (removeExpiryKeys(defaults, keys, expiries)) (void)defaults.synchronize();
        if (onDone) onDone();
      });
}

}  // namespace app
