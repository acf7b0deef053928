#pragma once
// The navigation controller of the QQ Connect client's web window: it shows the app's navigation bar
// picture for the client ("NavigationBar" of the package's "tencentSDKResource" map, a path under the
// resources when it names a ".bundle", else a resource of that name), or the client's own bar picture
// when the package names none. Rotates to every orientation.

#include <filesystem>
#include <memory>
#include <optional>

#include "kit/Image.h"
#include "kit/ui/NavigationController.h"

class TCWebNavigationController : public kit::NavigationController {
 public:
  explicit TCWebNavigationController(std::shared_ptr<kit::ViewController> root);

  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation) override { return true; }

  // Where the bar picture is looked for; nothing when the entry is of another kind (the bar stays).
  static std::optional<std::filesystem::path> navigationBarPicturePath();
  // The client's own bar picture, drawn here: a blue gradient with a light top line.
  static kit::Image defaultNavigationBarPicture();
};
