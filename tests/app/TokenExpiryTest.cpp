// The partner-token expiry check: which accounts are switched off and which expiry keys go (an
// expiry time missing or no time unbinds nothing: it may only be unread), as a table over a real
// share-account database, a binding made while a check runs, then once through a launch.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "app/TokenExpiryCheck.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "share/send/ShareAccountChanges.h"
#include "share/ShareInfoDao.h"
#include "support/BoundAccounts.h"
#include "support/Spin.h"

namespace apptest {
namespace {

using kit::UserDefaults;

enum class Row { None, On, Off };

struct Case {
  const char* name;
  const char* provider;
  std::optional<kit::Value> value;  // stored under the provider's key (nothing: no value)
  Row row;
  std::optional<bool> onAfter;  // the row afterwards (nothing: no row)
  bool rowWritten;
  bool keyRemoved;
};

constexpr double kNow = 1700000000;
kit::Value seconds(double s) { return kit::Value(s); }
kit::Value date(double s) { return kit::Value(kit::Date{s}); }

const char* keyOf(const std::string& provider) {
  for (const auto& k : app::tokenExpiryKeys())
    if (provider == k.provider) return k.key;
  return "";
}

class TokenExpiryTest : public AppTest {};

TEST_F(TokenExpiryTest, WhichAccountsAreSwitchedOffAndWhichKeysGo) {
  const Case cases[] = {
      {"no value, account on", "qq", std::nullopt, Row::On, true, false, false},
      {"no value, account already off", "qq", std::nullopt, Row::Off, false, false, false},
      {"no value, no account", "qq", std::nullopt, Row::None, std::nullopt, false, false},
      {"on, one second short of three hours", "qq", seconds(kNow + 10799), Row::On, false, true, true},
      {"on, exactly three hours", "qq", seconds(kNow + 10800), Row::On, true, false, false},
      {"on, already expired", "qzone", date(kNow - 100), Row::On, false, true, true},
      {"off, expiring", "qzone", date(kNow + 60), Row::Off, false, false, false},
      {"expiring, no account", "qzone", date(kNow + 60), Row::None, std::nullopt, false, false},
      {"on, a day left", "sina", date(kNow + 86400), Row::On, true, false, false},
      {"on, expiring", "sina", date(kNow + 3600), Row::On, false, true, true},
      {"qq as a whole number", "qq", kit::Value(static_cast<long long>(kNow) + 60), Row::On, false, true, true},
      {"a value that is no time", "sina", kit::Value("tomorrow"), Row::On, true, false, false},
      {"a number where a date belongs", "qzone", seconds(kNow + 86400), Row::On, true, false, false},
  };
  auto db = ShareInfoDao::openUserDb();
  ASSERT_TRUE(db);
  ShareInfoDao store(db);
  UserDefaults& defaults = UserDefaults::standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->exec("DELETE FROM share_info");
    for (const auto& k : app::tokenExpiryKeys())  // the others have a day left
      defaults.set(k.key, k.isDate ? date(kNow + 86400) : seconds(kNow + 86400));
    for (const auto& k : app::tokenExpiryKeys()) store.insert({k.provider, "t", "", "oauth", "u", true, true});
    db->exec(std::string("DELETE FROM share_info WHERE provider='") + c.provider + "'");
    if (c.row != Row::None) store.insert({c.provider, "tok", "", "oauth", "42", c.row == Row::On, true});
    const int idBefore = db->execAndGet(std::string("SELECT ifnull(max(id),0) FROM share_info")).getInt();
    if (c.value)
      defaults.set(keyOf(c.provider), *c.value);
    else
      defaults.remove(keyOf(c.provider));

    const auto removed = app::switchOffExpiringAccounts(store, app::readTokenExpiries(defaults), kNow);

    EXPECT_EQ(removed, c.keyRemoved ? std::vector<std::string>{keyOf(c.provider)} : std::vector<std::string>{});
    const auto row = store.loadShareInfo(c.provider);
    ASSERT_EQ(row.has_value(), c.onAfter.has_value());
    if (row) {
      EXPECT_EQ(row->on, *c.onAfter);
      if (!*c.onAfter && c.rowWritten) {
        EXPECT_FALSE(row->sharing);
      }
      // A switched-off account loses its tokens; the others keep them.
      EXPECT_EQ(row->token, c.rowWritten ? "" : "tok");
    }
    const int idAfter = db->execAndGet(std::string("SELECT ifnull(max(id),0) FROM share_info")).getInt();
    EXPECT_EQ(idAfter != idBefore, c.rowWritten);  // a write replaces the row, giving it a new id
    // The other providers, whose tokens have a day left, are untouched.
    for (const auto& k : app::tokenExpiryKeys()) {
      if (std::string(k.provider) != c.provider) {
        EXPECT_TRUE(store.loadShareInfo(k.provider)->on) << k.provider;
      }
    }
  }
}

// Where the check on its worker has decided to switch Sina Weibo off, under the accounts' lock: it
// stays there until the test lets it go (or, should the test never, once the wait bound has passed).
struct DecisionStop {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool released = false;
  bool timedOut = false;
};
DecisionStop* gStop = nullptr;

void stopAtDecision(const char* provider) {
  if (std::string_view(provider) != "sina") return;
  std::unique_lock held(gStop->mutex);
  gStop->reached = true;
  gStop->changed.notify_all();
  gStop->timedOut = !gStop->changed.wait_for(held, kit::kWaitBound, [] { return gStop->released; });
}

// The user binds Sina Weibo again while an activation's check runs with the expiry time it read
// before (an old one, past): before the check decides, or, on another thread, while the check (on
// its worker, with its own connection) has decided to switch the old binding off. Either way the new
// binding stays on, its token and its key kept: the binding waits for the check's lock. Meanwhile
// the main thread reads the accounts without waiting for that lock.
TEST_F(TokenExpiryTest, ABindingMadeAfterTheCheckReadTheKeysStands) {
  auto db = ShareInfoDao::openUserDb();
  ASSERT_TRUE(db);
  ShareInfoDao store(db);
  UserDefaults& defaults = UserDefaults::standard();
  const char* const key = keyOf("sina");
  const double newExpiry = kNow + 7 * 86400;
  for (const bool boundBeforeTheDecision : {true, false}) {
    SCOPED_TRACE(boundBeforeTheDecision ? "bound before the check decides" : "bound while the check decides");
    ASSERT_TRUE(store.insert({"sina", "old-token", "", "oauth", "u1", true, true}));
    defaults.set(key, date(kNow - 100));
    const app::TokenExpiries snapshot = app::readTokenExpiries(defaults);
    // As a log-in binds: its expiry time first, then its row.
    const auto bindAgain = [&] {
      const ShareInfo record = share::accounts::boundSina(
          PartnerSession{.accessToken = "new-token", .userId = "u2", .expirationDate = newExpiry});
      EXPECT_TRUE(store.insert(record));
    };

    std::vector<std::string> keys;
    if (boundBeforeTheDecision) {
      bindAgain();
      keys = app::switchOffExpiringAccounts(store, snapshot, kNow);
    } else {
      DecisionStop stop;
      gStop = &stop;
      app::observeExpiryDecisions(stopAtDecision);
      std::thread check([&] {
        ShareInfoDao own = ShareInfoDao::withOwnConnection();
        keys = app::switchOffExpiringAccounts(own, snapshot, kNow);
      });
      const auto reached = [&] {
        std::lock_guard held(stop.mutex);
        return stop.reached;
      };
      const auto stillStopped = [&] {
        std::lock_guard held(stop.mutex);
        return !stop.released && !stop.timedOut;
      };
      EXPECT_TRUE(testsupport::spinUntil(reached)) << "the check never decided to switch the old binding off";
      // The accounts screens read on the main thread while the check holds the lock.
      (void)ShareInfoDao(db).autoLoadAllShareInfoItems();
      EXPECT_TRUE(stillStopped()) << "the main thread's read waited for the check";
      std::atomic<bool> bound{false};
      std::thread binding([&] {
        bindAgain();
        bound = true;
      });
      EXPECT_TRUE(testsupport::spinUntil([&] { return bound || ShareInfoDao::WriteLock::waiting() > 0; }))
          << "the binding neither ended nor waited for the check's lock";
      EXPECT_FALSE(bound) << "the binding landed while the check held the lock";
      {
        std::lock_guard held(stop.mutex);
        stop.released = true;
      }
      stop.changed.notify_all();
      check.join();
      binding.join();
      app::observeExpiryDecisions(nullptr);
      gStop = nullptr;
    }
    (void)app::removeExpiryKeys(defaults, keys, snapshot);

    const auto row = store.loadShareInfo("sina");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->on);
    EXPECT_EQ(row->token, "new-token");
    EXPECT_EQ(app::readTokenExpiries(defaults).at("sina"), newExpiry);
  }
}

TEST_F(TokenExpiryTest, EachActivationChecksWithItsOwnConnection) {
  // Bound as the app binds them, each client's own log-in stored too.
  testsupport::bindSinaAndTencentForAWeek();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(kit::Keychain::setSecret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey, "tok"));
  ASSERT_TRUE(ShareInfoDao(ShareInfoDao::openUserDb()).insert({"qzone", "tok", "", "oauth", "3", true, true}));
  UserDefaults& defaults = UserDefaults::standard();
  defaults.set(TencentOAuthStore::kOpenIdKey, "3");
  const double now = kit::secondsSince1970();
  defaults.set("sina-weibo-oauth-expireTime", kit::Date{now + 600});
  defaults.set("qzone-expiration_date", kit::Date{now + 7 * 86400});
  defaults.set("qq-expireTime", now + 7 * 86400);
  ASSERT_TRUE(defaults.synchronize());
  launch();
  ShareInfoDao store;  // the launch's open user database
  EXPECT_FALSE(store.loadShareInfo("sina")->on);
  EXPECT_TRUE(store.loadShareInfo("qq")->on);
  EXPECT_TRUE(store.loadShareInfo("qzone")->on);
  // The first accounts screen is to say why, naming it as expired.
  EXPECT_EQ(ShareInfoDao::takeAccountsToTell(), (ShareInfoDao::Notices{{"sina", share::PostingRefusal::Expired}}));
  home().restart();  // what was written survives
  EXPECT_FALSE(UserDefaults::standard().hasValue("sina-weibo-oauth-expireTime"));
  EXPECT_TRUE(UserDefaults::standard().hasValue("qzone-expiration_date"));
  EXPECT_TRUE(UserDefaults::standard().hasValue("qq-expireTime"));
}

}  // namespace
}  // namespace apptest
