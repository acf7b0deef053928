// The app as `lumora` runs it (its delegate, kit::Application::run), with the user's changes made
// once home shows: a clear of the shopping list and, behind it in the store's queue, an add of one
// recipe, the way the list screen's 清空 and a recipe's 加入清单 make them (the add waits: the dock
// would say "稍后保存"). Then the program stops itself (SIGSTOP), so that a test ends it with a
// signal while the add waits in memory, whatever the machine's speed.
//   lumora-queued-change-app ID    ID: the added recipe's id
// The home is the one LUMORA_HOME names; one copy per home is the test's to keep.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/AppDelegate.h"
#include "kit/LifeGuard.h"
#include "kit/ui/Application.h"
#include "kit/ui/FirstFrame.h"
#include "model/CookItem.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/StoreWriteLock.h"

namespace {

class QueuingDelegate : public app::AppDelegate {
 public:
  explicit QueuingDelegate(std::string addedId) : addedId_(std::move(addedId)) {}

  // After the delegate's own work for the first frame: the stores are open and their passes set going.
  void didBecomeActive(kit::Application& app) override {
    app::AppDelegate::didBecomeActive(app);
    if (std::exchange(changesAsked_, true)) return;
    kit::afterFirstFrame([this] { askTheUsersChanges(); });
  }

 private:
  void askTheUsersChanges() {
    store::changeInTurn(CookItemArchive::kListFolder, guard_,
                        [] { return CookbookDBTools::deleteAllCookItemFromListDB(); }, {});
    CookItem added;
    added.cbId = addedId_;
    added.cbName = "清蒸鲈鱼";
    added.preparesList = {"鲈鱼:1条"};
    const bool atOnce = store::changeWhenFree(CookItemArchive::kListFolder, guard_,
                                              [added] { return CookbookDBTools::makeListed(added, true); }, {});
    if (atOnce) {
      std::fprintf(stderr, "lumora-queued-change-app: the add was made at once, not behind the clear\n");
      std::fflush(stderr);
      std::_Exit(3);
    }
    ::raise(SIGSTOP);
  }

  std::string addedId_;
  bool changesAsked_ = false;
  kit::LifeGuard guard_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora-queued-change-app ID\n");
    return 2;
  }
  const std::string addedId = argv[1];
  int qtArgc = 1;
  kit::Application application(qtArgc, argv);
  return application.run(std::make_shared<QueuingDelegate>(addedId));
}
