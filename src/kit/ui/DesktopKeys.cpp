#include "kit/ui/DesktopKeys.h"

#include "kit/ui/Application.h"

namespace kit::DesktopKeys {

bool press(const std::string& key, bool repeated) {
  if (key != kShake) return false;
  if (repeated) return true;
  // The path a device's shake takes: motion at the first responder.
  if (Application* app = Application::shared()) app->shake();
  return true;
}

}  // namespace kit::DesktopKeys
