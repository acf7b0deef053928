/*
 * Gives the navigation bar its background picture once the view has loaded. The path comes from
 * the app's resource map, or is the bundled default when the map or its entry is missing; a
 * default that is not on disk is replaced by a gradient drawn in code.
 */
#include "partners/qq-connect/TCWebNavigationController.h"

#include "kit/Paths.h"
#include "kit/ui/ImageContext.h"
#include "partners/qq-connect/TcApiTool.h"

namespace {
constexpr const char* kDefaultPicture = "TencentOpenApi_IOS_Bundle.bundle/tencentSDKNavigationBar.png";
}

TCWebNavigationController::TCWebNavigationController(std::shared_ptr<kit::ViewController> root)
    : kit::NavigationController(std::move(root)) {}

std::optional<std::filesystem::path> TCWebNavigationController::navigationBarPicturePath() {
  const auto resources = TcApiTool::getAppDefinePath();
  const kit::Value* entry = nullptr;
  if (resources) {
    auto it = resources->find("NavigationBar");
    if (it != resources->end()) entry = &it->second;
  }
  if (!entry) return kit::Paths::resources() / kDefaultPicture;
  const std::string* name = entry->asString();
  // An entry that is not a string gives no path, and viewDidLoad() then leaves the bar as it is.
  if (!name) return std::nullopt;
  // Either way a path under the package's resources: a named resource is looked up there too.
  return kit::Paths::resource(*name);
}

kit::Image TCWebNavigationController::defaultNavigationBarPicture() {
  kit::ImageContext context({320, kit::NavigationBar::kHeight}, 2.0, true);
  kit::Painter& painter = context.painter();
  for (int row = 0; row < static_cast<int>(kit::NavigationBar::kHeight); ++row) {
    // t grows from 0 at the top towards 1 at the bottom: the top row is (40, 130, 210), and
    // halfway down it is (30, 110, 185).
    const double t = row / kit::NavigationBar::kHeight;
    painter.setFillColor(
        kit::Color::rgb(static_cast<int>(40 - 20 * t), static_cast<int>(130 - 40 * t), static_cast<int>(210 - 50 * t)));
    painter.fillRect({0, static_cast<double>(row), 320, 1});
  }
  painter.setFillColor(kit::Color::white().withAlpha(0.35));
  painter.fillRect({0, 0, 320, 1});
  return context.image();
}

void TCWebNavigationController::viewDidLoad() {
  kit::NavigationController::viewDidLoad();
  const auto path = navigationBarPicturePath();
  if (!path) return;
  std::error_code error;
  if (std::filesystem::exists(*path, error)) {
    // A file that exists but does not load leaves the bar unchanged; the drawn picture is not
    // tried.
    if (auto picture = kit::Image::load(*path)) navigationBar().setBackgroundImage(*picture);
  } else if (*path == kit::Paths::resources() / kDefaultPicture) {
    // Drawn for the missing default alone: a missing picture that the app named changes nothing.
    navigationBar().setBackgroundImage(defaultNavigationBarPicture());
  }
}
