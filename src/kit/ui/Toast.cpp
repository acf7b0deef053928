#include "kit/ui/Toast.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/Timer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/Pictures.h"

namespace kit {
namespace {

// The toasts on screen; each goes from the list as it leaves the screen.
std::vector<std::weak_ptr<ImageView>>& shownToasts() {
  static auto* toasts = new std::vector<std::weak_ptr<ImageView>>();  // main thread only
  return *toasts;
}

// The toasts shown so far: how many, and the latest few as their views describe themselves.
struct ToastRecord {
  static constexpr std::size_t kKept = 16;
  std::size_t count = 0;
  std::deque<std::string> latest;

  void add(std::string described) {
    ++count;
    latest.push_back(std::move(described));
    if (latest.size() > kKept) latest.pop_front();
  }
};

ToastRecord& toastRecord() {
  static auto* record = new ToastRecord();  // main thread only
  return *record;
}

void forget(const ImageView* toast) {
  std::erase_if(shownToasts(), [toast](const std::weak_ptr<ImageView>& w) {
    auto t = w.lock();
    return !t || t.get() == toast;
  });
}

}  // namespace

void showPictureToast(View*, const Image& picture, Size size, double seconds) {
  if (size.width <= 0 || size.height <= 0) size = imageSize(picture);
  auto toast = std::make_shared<ImageView>(picture);
  const Point c = ui::screenCentre();
  toast->setFrame({c.x - size.width / 2, c.y - size.height / 2, size.width, size.height});
  ui::overlayWindow().addSubview(toast);
  ui::overlayChanged();
  shownToasts().push_back(toast);
  std::string described;
  toast->describe(described);
  toastRecord().add(std::move(described));
  // The toast owns its own removal: the delayed call is bound to the toast view's lifetime.
  std::weak_ptr<ImageView> weak = toast;
  callAfter(toast->lifeGuard(), std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), [weak] {
    auto t = weak.lock();
    if (!t) return;
    View::animate(
        0.3, [&] { t->setAlpha(0); },
        [t](bool) {
          t->removeFromSuperview();
          forget(t.get());
          ui::overlayChanged();
        });
  });
}

std::size_t pictureToastCount() { return toastRecord().count; }

std::vector<std::string> pictureToastsShownSince(std::size_t count) {
  const ToastRecord& record = toastRecord();
  const std::size_t firstKept = record.count - record.latest.size();
  const std::size_t skip = count > firstKept ? count - firstKept : 0;
  if (skip >= record.latest.size()) return {};
  return {record.latest.begin() + static_cast<std::ptrdiff_t>(skip), record.latest.end()};
}

void dismissPictureToasts() {
  const auto toasts = std::exchange(shownToasts(), {});
  for (const auto& weak : toasts)
    if (auto t = weak.lock()) t->removeFromSuperview();
  if (!toasts.empty()) ui::overlayChanged();
}

}  // namespace kit
