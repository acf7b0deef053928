#include "app/LaunchScreen.h"

#include <algorithm>

#include "app/AppSettings.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Pictures.h"

namespace app {

LaunchScreen::LaunchScreen() : window_(std::make_shared<kit::Window>()) {
  const kit::Rect screen = kit::Screen::bounds();
  const bool tall = kit::Device::idiom() == kit::Idiom::Phone && screen.height() >= 568;
  auto picture = std::make_shared<kit::ImageView>(kit::Rect{0, 0, screen.width(), screen.height()});
  picture->setImage(kit::imageNamed(tall ? "Default-568h.png" : "Default.png"));
  picture->setContentMode(kit::ContentMode::ScaleAspectFill);
  window_->setBackgroundColor(kit::Color::white());
  window_->addSubview(picture);
  window_->setHidden(false);
}

LaunchScreen::~LaunchScreen() { window_->setHidden(true); }

std::chrono::milliseconds LaunchScreen::configuredHold() {
  return std::chrono::milliseconds(std::max<std::int64_t>(0, app::settings::launchHoldMs.integer()));
}

void LaunchScreen::hold(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  // Measured on the kit's clock, so that a test steps the pause instead of waiting it out.
  constexpr std::chrono::milliseconds kTurn{10};
  const kit::Clock::TimePoint until = kit::now() + duration;
  // A window closed meanwhile ends the pause: the launch goes on only to end.
  const auto ending = [] { return kit::Application::shared() && kit::Application::shared()->isEnding(); };
  while (kit::now() < until && !ending()) kit::processEventsOnce(kTurn);
}

}  // namespace app
