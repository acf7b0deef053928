// The view tests need the GUI application before anything else of the kit starts.
#include <gtest/gtest.h>

#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kit::Application app(argc, argv);
  // In a real display (the "window" runs) the screens are drawn on the desktop window, as in the app.
  kit::ui::showDesktopWindow();
  return RUN_ALL_TESTS();
}
