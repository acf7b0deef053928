#pragma once
// The window above everything that carries alerts, action sheets, progress overlays and toasts.
// Where nothing of its content takes a touch, touches fall through to the windows below.

#include <memory>

#include "kit/ui/Window.h"

namespace kit::ui {

Window& overlayWindow();
// Shows the overlay window while it has content, hides it when empty.
void overlayChanged();
// The centre of the screen in overlay coordinates.
Point screenCentre();

}  // namespace kit::ui
