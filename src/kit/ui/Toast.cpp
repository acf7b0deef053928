#include "kit/ui/Toast.h"

#include <chrono>

#include "kit/Timer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/Pictures.h"

namespace kit {

void showPictureToast(View*, const Image& picture, Size size, double seconds) {
  if (size.width <= 0 || size.height <= 0) size = imageSize(picture);
  auto toast = std::make_shared<ImageView>(picture);
  const Point c = ui::screenCentre();
  toast->setFrame({c.x - size.width / 2, c.y - size.height / 2, size.width, size.height});
  ui::overlayWindow().addSubview(toast);
  ui::overlayChanged();
  // The toast owns its own removal: the delayed call is bound to the toast view's lifetime.
  std::weak_ptr<ImageView> weak = toast;
  callAfter(toast->lifeGuard(), std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), [weak] {
    auto t = weak.lock();
    if (!t) return;
    View::animate(0.3, [&] { t->setAlpha(0); }, [t](bool) {
      t->removeFromSuperview();
      ui::overlayChanged();
    });
  });
}

}  // namespace kit
