#include "store/LaterStartUpPasses.h"

#include <utility>
#include <vector>

namespace laterStartUpPasses {
namespace {

struct Waiting {
  kit::LifeToken owner;
  std::function<void()> fn;
};

int gUnderWay = 0;
std::vector<Waiting> gWaiting;

}  // namespace

void begin() { ++gUnderWay; }

void finish() {
  if (gUnderWay > 0) --gUnderWay;
  if (gUnderWay > 0) return;
  std::vector<Waiting> waiting = std::exchange(gWaiting, {});
  for (Waiting& w : waiting)
    if (w.owner.alive()) w.fn();
}

bool underWay() { return gUnderWay > 0; }

void whenFinished(const kit::LifeGuard& owner, std::function<void()> fn) {
  if (!underWay()) return fn();
  gWaiting.push_back({owner.token(), std::move(fn)});
}

}  // namespace laterStartUpPasses
