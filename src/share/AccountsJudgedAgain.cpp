#include "share/AccountsJudgedAgain.h"

#include <utility>
#include <vector>

#include "kit/Background.h"
#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "share/ShareInfoDao.h"

namespace share {

namespace {

struct Waiting {
  kit::LifeToken owner;
  std::function<void()> action;
};

// Main thread only.
std::vector<Waiting> gWaiting;
bool gJudging = false;

void judged(ShareInfoDao::Judged found) {
  gJudging = false;
  if (found != ShareInfoDao::Judged::Refused)
    kit::NotificationCenter::defaultCenter().post(kAccountsReadAgainNotification);
  for (Waiting& waiting : std::exchange(gWaiting, {}))
    if (waiting.owner.alive()) waiting.action();
}

}  // namespace

void afterAccountsJudged(const kit::LifeGuard& owner, std::function<void()> action) {
  if (!gJudging && !ShareInfoDao::refused()) return action();
  gWaiting.push_back({owner.token(), std::move(action)});
  if (std::exchange(gJudging, true)) return;
  // Opening the file may wait on it (another writer's lock, a slow disk) and the repair on the
  // keychain: not on the main thread.
  kit::runDetached([] {
    const ShareInfoDao::Judged found = ShareInfoDao::openUserDbAgain();
    kit::runOnMain([found] { judged(found); });
  });
}

bool accountsBeingJudged() { return gJudging; }

}  // namespace share
