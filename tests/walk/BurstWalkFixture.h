#pragma once
// The app as the burst walks meet it (tests/walk/BurstWalkTest.cpp, CoverWalkTest.cpp): a fresh home
// for each start, the update offer, and the recipe, Sina Weibo, Tencent Weibo and QQ Connect
// stand-ins, whose requests the walks read and wait on. Needs a real X display: offscreen every test
// on it is skipped.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "support/QQConnectStandin.h"
#include "support/SinaStandin.h"
#include "support/TencentStandin.h"
#include "walk/BurstWalk.h"

namespace apptest {

class BurstWalkFixture : public AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The app launched afresh in an emptied home, which `seed` (if any) fills first.
  void startFresh(const std::function<void()>& seed);
  // Requests that every stand-in is answering now.
  std::size_t inFlightAtServices();
  // How many requests each stand-in has received so far, for `requestsSince`.
  std::vector<std::size_t> requestCounts();
  // What every stand-in received since `counts` were read, statistics and pictures left out, sorted.
  std::vector<std::string> requestsSince(const std::vector<std::size_t>& counts);
  // Sina Weibo and Tencent Weibo bound as the app binds them, with tokens the stand-ins issued, so
  // that the posts and friend lists a control sets going are answered as a user's would be.
  void bindWithLiveTokens();
  // QQ Zone bound as a finished log-in leaves it, with a session the QQ Connect stand-in issued.
  void bindQZoneWithLiveSession();
  // The faults and the requests of the stand-in a retry row's request goes to.
  standins::Misbehaviours& misbehaviourAt(walk::burst::Service service);
  standins::RequestLog& requestsAt(walk::burst::Service service);

 private:
  // Every stored trace of the last run gone: the home emptied and the defaults read afresh.
  void restartHome();

  std::optional<testsupport::QQConnectStandin> qq_;
  std::string qzoneToken_;  // issued once: every run keeps the same session
  std::optional<testsupport::SinaStandin> sina_;
  std::optional<testsupport::TencentStandin> tencent_;
};

}  // namespace apptest
