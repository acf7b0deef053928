// Left and Right turn the pages of the screen on top that has pages of its own (the step viewer),
// as a desktop viewer's arrow keys do.

#include <functional>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/ui/GoingBack.h"
#include "kit/ui/Keys.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/ViewController.h"

namespace kit {
namespace {

struct PageKeysHandler {
  const ViewController* screen;
  LifeToken alive;
  std::function<void(int)> turn;
};

std::vector<PageKeysHandler>& pageKeysHandlers() {
  static auto* handlers = new std::vector<PageKeysHandler>();  // process lifetime, like the windows
  return *handlers;
}

}  // namespace

void keys::onPageKeys(const ViewController& screen, std::function<void(int step)> turn) {
  pageKeysHandlers().push_back({&screen, screen.lifeGuard().token(), std::move(turn)});
}

void ui::turnPageOnTop(int step) {
  // What a slide brings has not been seen yet: the key was not aimed at it.
  if (screenInTransition()) return;
  std::erase_if(pageKeysHandlers(), [](const PageKeysHandler& h) { return !h.alive.alive(); });
  for (ViewController* vc = screenOnTop(); vc; vc = vc->parentViewController()) {
    for (const PageKeysHandler& h : pageKeysHandlers()) {
      if (h.screen != vc) continue;
      auto keep = vc->shared_from_this();
      auto turn = h.turn;  // turning may add or drop handlers
      turn(step);
      return;
    }
  }
}

}  // namespace kit
