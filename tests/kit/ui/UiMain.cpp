// The view tests need the GUI application before anything else of the kit starts.
#include <gtest/gtest.h>

#include "kit/ui/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kit::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
