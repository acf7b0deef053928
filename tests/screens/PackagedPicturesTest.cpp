// The app package's small pictures that a user tells apart by their drawing: the dock's bell and share
// arrow, and each share network's mark in the chooser and in share settings (bound and not bound).
// Pictures of one place must differ in the part drawn above their label, not only in the label.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/UiFixture.h"

namespace {

// The picture's pixels above its label (the whole picture when it has none).
std::vector<std::uint32_t> drawing(const std::string& name, double labelShare) {
  const kit::Image picture = kit::imageNamed(name);
  EXPECT_FALSE(picture.isNull()) << name;
  if (picture.isNull()) return {};
  const int height = static_cast<int>(picture.height() * (1 - labelShare));
  return picture.cropped(0, 0, picture.width(), height).premultipliedPixels();
}

class PackagedPicturesTest : public uitest::UiTest {
 protected:
  void expectAllDifferent(const std::vector<std::string>& names, double labelShare) {
    for (std::size_t i = 0; i < names.size(); ++i)
      for (std::size_t j = i + 1; j < names.size(); ++j)
        EXPECT_NE(drawing(names[i], labelShare), drawing(names[j], labelShare)) << names[i] << " and " << names[j];
  }
};

TEST_F(PackagedPicturesTest, EachPlacesPicturesAreDrawnDifferently) {
  // The detail dock (a glyph over its label): keep, remind, shopping list, share.
  expectAllDifferent({"favorite.png", "alarm.png", "add_to_list.png", "share.png"}, 0.35);
  expectAllDifferent({"alarm_ipad.png", "share_ipad.png"}, 0.35);
  // The share chooser, networks not bound yet (all grey) and bound.
  expectAllDifferent({"shvanu.png", "shsina.png", "shtc.png", "shqzone.png", "shwx.png"}, 0.35);
  expectAllDifferent({"shvanu_over.png", "shsina_over.png", "shtc_over.png", "shqzone_over.png", "shwx_over.png"},
                     0.35);
  // Share settings: the accounts' marks without labels, grey when not bound.
  expectAllDifferent({"vanu_no.png", "sharesina_no.png", "qq_no.png", "qzone_no.png"}, 0);
  expectAllDifferent({"vanu_yes.png", "sharesina_yes.png", "qq_yes.png", "qzone_yes.png"}, 0);
}

}  // namespace
