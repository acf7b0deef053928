// The grid with a setup button on its corner: both the grid and the button tell the delegate.

#include <gtest/gtest.h>

#include <vector>

#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "screens/EditableImageTextGrid.h"

namespace {

struct Taps : ImageTextGridDelegate {
  void imageTextGridClicked(ImageTextGrid& grid) override { indexes.push_back(grid.index()); }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  std::vector<int> indexes;
  kit::LifeGuard guard;
};

class EditableImageTextGridTest : public uitest::UiTest {};

TEST_F(EditableImageTextGridTest, TheCornerButtonTellsTheDelegateAsTheGridDoes) {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 480});
  window().addSubview(root);
  auto grid = std::make_shared<EditableImageTextGrid>(kit::Rect{20, 80, 150, 150});
  root->addSubview(grid);
  EXPECT_EQ(grid->setupButton().frame(), (kit::Rect{130, 130, 40, 40}));
  grid->setIndex(3);
  // The button overhangs the grid's corner: only its quarter inside the grid takes touches.
  EXPECT_FALSE(kit::simulate::tap(grid->setupButton()));
  ASSERT_TRUE(kit::simulate::tapAt(grid->setupButton(), {10, 10}));  // no delegate: nothing happens
  Taps taps;
  grid->setDelegate(&taps);
  ASSERT_TRUE(kit::simulate::tapAt(grid->setupButton(), {15, 15}));
  ASSERT_TRUE(kit::simulate::tapAt(*grid, {40, 40}));
  EXPECT_EQ(taps.indexes, (std::vector<int>{3, 3}));
}

}  // namespace
