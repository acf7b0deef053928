#include "partners/renren/ROPageKeeper.h"

#include <algorithm>
#include <vector>

#include "kit/EventLoop.h"

namespace ROPageKeeper {
namespace {

// Never destroyed: a page still open when the process ends is not torn down after the kit's own
// singletons are gone.
std::vector<std::shared_ptr<kit::ViewController>>& kept() {
  static auto* pages = new std::vector<std::shared_ptr<kit::ViewController>>();
  return *pages;
}

}  // namespace

void keep(std::shared_ptr<kit::ViewController> page) {
  if (!page || isKept(page.get())) return;
  kept().push_back(std::move(page));
}

void release(kit::ViewController* page) {
  auto& pages = kept();
  auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.get() == page; });
  if (it == pages.end()) return;
  std::shared_ptr<kit::ViewController> last = std::move(*it);
  pages.erase(it);
  kit::runOnMain([last = std::move(last)]() mutable { last.reset(); });
}

bool isKept(const kit::ViewController* page) {
  const auto& pages = kept();
  return std::any_of(pages.begin(), pages.end(), [&](const auto& p) { return p.get() == page; });
}

std::size_t count() { return kept().size(); }

}  // namespace ROPageKeeper
