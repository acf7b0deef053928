#include "model/ImageUtil.h"

#include <gtest/gtest.h>

namespace {

// A picture of the given size, made from one decoded pixel.
kit::Image pictureOf(int width, int height) {
  const kit::Image blank = ImageUtil::fillSize(kit::Image(), 1, 1);
  return blank.scaled(width, height);
}

}  // namespace

TEST(ImageUtil, fillsTheFrameExactly) {
  struct Case {
    int sourceWidth, sourceHeight, width, height;
  };
  for (const Case& c : {Case{200, 100, 50, 50}, Case{100, 300, 80, 40}, Case{10, 10, 300, 200}, Case{64, 48, 64, 48},
                        // A sliver from outside: filling by scaling the whole of it first would need a picture of
                        // 640 x 64,000,000 pixels.
                        Case{1, 100000, 640, 450}, Case{100000, 1, 640, 450}}) {
    const kit::Image filled = ImageUtil::fillSize(pictureOf(c.sourceWidth, c.sourceHeight), c.width, c.height);
    ASSERT_FALSE(filled.isNull());
    EXPECT_EQ(filled.width(), c.width);
    EXPECT_EQ(filled.height(), c.height);
  }
}

TEST(ImageUtil, missingPictureGivesABlankOfTheSize) {
  const kit::Image filled = ImageUtil::fillSize(kit::Image(), 120, 90);
  ASSERT_FALSE(filled.isNull());
  EXPECT_EQ(filled.width(), 120);
  EXPECT_EQ(filled.height(), 90);
  EXPECT_TRUE(ImageUtil::fillSize(kit::Image(), 0, 10).isNull());
}
