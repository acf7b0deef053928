// The picture operations' geometry: sizes, where the picture lands, which way up it comes out, and
// what happens to transparent pixels.

#include <gtest/gtest.h>

#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageContext.h"
#include "kit/ui/UiFixture.h"
#include "ui/ImageHelper.h"
#include "ui/ImageScale.h"
#include "ui/ImageUtils.h"
#include "ui/VanuUtilsUi.h"

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kClear = 0;

// A picture of w x h pixels whose top-left quadrant is red and the rest blue.
kit::Image marked(int w, int h) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kBlue);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) px[static_cast<std::size_t>(y * w + x)] = kRed;
  return kit::Image::fromPremultipliedPixels(w, h, px);
}

// The pixel at a fraction of the picture's width and height.
std::uint32_t at(const kit::Image& image, double fx, double fy) {
  const auto px = image.premultipliedPixels();
  const int x = static_cast<int>(fx * image.width()), y = static_cast<int>(fy * image.height());
  return px[static_cast<std::size_t>(y * image.width() + x)];
}

// Which quadrant of the picture is red: "tl", "tr", "bl", "br" (or "?" when none is clearly so).
std::string redQuadrant(const kit::Image& image) {
  const std::pair<const char*, std::pair<double, double>> quadrants[] = {
      {"tl", {0.25, 0.25}}, {"tr", {0.75, 0.25}}, {"bl", {0.25, 0.75}}, {"br", {0.75, 0.75}}};
  std::string found = "?";
  for (const auto& [name, where] : quadrants)
    if ((at(image, where.first, where.second) & 0xFFFFFF) == 0xFF0000) found = name;
  return found;
}

class ImageOperationsTest : public uitest::UiTest {};

// The bounded upright redraw: sizes and which corner the picture's top-left ends in, for each flag.
TEST_F(ImageOperationsTest, ScaleAndRotateStandsPicturesUpright) {
  struct Case {
    int w, h, orientation;
    double max;
    int outW, outH;
    const char* red;  // where the stored top-left corner shows once upright
  };
  const Case cases[] = {
      {2560, 1920, 3, 640, 480, 640, "tr"},  // right: a quarter turn clockwise
      {40, 30, 0, 640, 40, 30, "tl"},        // within the maximum: same size, just upright
      {40, 30, 1, 640, 40, 30, "br"},        // down: half a turn
      {40, 30, 2, 640, 30, 40, "bl"},        // left: a quarter turn counter-clockwise
      {40, 30, 4, 640, 40, 30, "tr"},        // up mirrored
      {40, 30, 5, 640, 40, 30, "bl"},        // down mirrored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " orientation " + std::to_string(c.orientation));
    const kit::Image out = ImageHelper::scaleAndRotateImage(marked(c.w, c.h).withOrientation(c.orientation), c.max);
    EXPECT_EQ(out.width(), c.outW);
    EXPECT_EQ(out.height(), c.outH);
    EXPECT_EQ(redQuadrant(out), c.red);
  }
  // An orientation code the platform does not have leaves the picture as it is.
  const kit::Image odd = marked(40, 30).withOrientation(9);
  EXPECT_EQ(ImageHelper::scaleAndRotateImage(odd, 10).impl(), odd.impl());
}

TEST_F(ImageOperationsTest, FixOrientation) {
  const kit::Image upright = marked(40, 30);
  EXPECT_EQ(ImageUtils::fixOrientation(upright).impl(), upright.impl());
  const kit::Image right = ImageUtils::fixOrientation(marked(40, 30).withOrientation(3));
  EXPECT_EQ(right.width(), 30);
  EXPECT_EQ(right.height(), 40);
  EXPECT_EQ(redQuadrant(right), "tr");
  EXPECT_EQ(redQuadrant(ImageUtils::fixOrientation(marked(40, 30).withOrientation(1))), "br");
}

// The account utilities' upright redraw by EXIF code: sizes and where the stored top-left corner
// ends for each of the eight codes; other codes give the picture back as it is.
TEST_F(ImageOperationsTest, VanuUtilsRotateImageByExifCode) {
  struct Case {
    int exif, outW, outH;
    const char* red;
  };
  const Case cases[] = {
      {1, 40, 30, "tl"},  // upright
      {2, 40, 30, "tr"},  // mirrored
      {3, 40, 30, "br"},  // half a turn
      {4, 40, 30, "bl"},  // half a turn, mirrored
      {5, 30, 40, "tl"},  // transposed
      {6, 30, 40, "tr"},  // a quarter turn clockwise
      {7, 30, 40, "br"},  // transversed
      {8, 30, 40, "bl"},  // a quarter turn counter-clockwise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exif);
    const kit::Image out = VanuUtilsUi::rotateImage(marked(40, 30), c.exif);
    EXPECT_EQ(out.width(), c.outW);
    EXPECT_EQ(out.height(), c.outH);
    EXPECT_EQ(redQuadrant(out), c.red);
  }
  const kit::Image picture = marked(40, 30);
  for (int invalid : {0, 9, -1}) EXPECT_EQ(VanuUtilsUi::rotateImage(picture, invalid).impl(), picture.impl());
  // By the picture's own flag.
  const kit::Image right = VanuUtilsUi::rotateImage(marked(40, 30).withOrientation(3));
  EXPECT_EQ(right.width(), 30);
  EXPECT_EQ(redQuadrant(right), "tr");
}

TEST_F(ImageOperationsTest, VanuUtilsShowAlertHasOnlyTheTitleAndOneButton) {
  kit::AlertView::clearShownLog();
  VanuUtilsUi::showAlert("上传失败");
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, "上传失败");
  EXPECT_EQ(kit::AlertView::shownLog()[0].message, "");
  EXPECT_EQ(kit::AlertView::shownLog()[0].buttons, std::vector<std::string>{"确定"});
}

// 800 x 400 into 80 x 80: drawn 80 x 40 with 20-point transparent bands above and below.
TEST_F(ImageOperationsTest, AspectScaleToSizeLeavesTransparentBands) {
  const kit::Image out = ImageHelper::aspectScaleToSize(marked(800, 400), {80, 80});
  const double scale = kit::Screen::scale();
  EXPECT_EQ(out.width(), static_cast<int>(80 * scale));
  EXPECT_EQ(out.height(), static_cast<int>(80 * scale));
  EXPECT_EQ(at(out, 0.5, 0.1), kClear);
  EXPECT_EQ(at(out, 0.5, 0.9), kClear);
  EXPECT_EQ(at(out, 0.1, 0.3), kRed);
  EXPECT_EQ(at(out, 0.9, 0.7), kBlue);
  EXPECT_EQ(ImageHelper::aspectScaleSize(marked(800, 400), 80), (kit::Size{80, 40}));
}

TEST_F(ImageOperationsTest, CropsCutFromTheTopLeft) {
  // 300 x 200: the square from x = 50; its left half (x 50..150 of the picture) is red on top.
  const kit::Image square = ImageScale::cropCenterOfImage(marked(300, 200));
  EXPECT_EQ(square.width(), 200);
  EXPECT_EQ(square.height(), 200);
  EXPECT_EQ(at(square, 0.1, 0.1), kRed);
  EXPECT_EQ(at(square, 0.6, 0.1), kBlue);
  const kit::Image corner = ImageScale::cropImageToRect(marked(100, 100), {0, 0, 40, 40});
  EXPECT_EQ(redQuadrant(corner), "br");  // all red
  EXPECT_EQ(at(corner, 0.5, 0.5), kRed);
  EXPECT_EQ(ImageScale::calculateNewSizeForCroppingBox(marked(100, 200), {50, 50}), (kit::Size{50, 100}));
  EXPECT_EQ(ImageScale::calculateNewSizeForCroppingBox(marked(200, 100), {50, 50}), (kit::Size{100, 50}));
  const kit::Image cover = ImageScale::cropCenterAndScaleImageToSize(marked(200, 100), {50, 50});
  EXPECT_EQ(cover.width(), 50);
  EXPECT_EQ(cover.height(), 50);
}

TEST_F(ImageOperationsTest, RoundedCornersGreyAndWhite) {
  const kit::Image round = ImageScale::createRoundedRectImage(marked(42, 42), {42, 42});
  EXPECT_EQ(round.width(), 42);
  EXPECT_EQ(round.height(), 42);
  EXPECT_EQ(at(round, 0, 0), kClear);  // the corner is cut
  EXPECT_EQ(at(round, 5 / 42.0, 5 / 42.0), kRed);
  EXPECT_EQ(at(round, 40 / 42.0, 41 / 42.0) >> 24, 0u);

  std::vector<std::uint32_t> px = {kClear, 0xFFFF0000, 0xFF00FF00, 0x80404040};
  const kit::Image grey = ImageUtils::convertToGrayscale(kit::Image::fromPremultipliedPixels(2, 2, px));
  const auto out = grey.premultipliedPixels();
  EXPECT_EQ(out[0], kClear);
  EXPECT_EQ(out[1], 0xFF4C4C4Cu);  // 0.3 x 255 = 76.5
  EXPECT_EQ(out[2], 0xFF969696u);  // 0.59 x 255 = 150.45
  EXPECT_EQ(out[3] >> 24, 0x80u);

  const kit::Image white = ImageScale::whiteImage();
  EXPECT_EQ(white.width(), 5);
  EXPECT_EQ(at(white, 0.5, 0.5), 0xFFFFFFFFu);
}

TEST_F(ImageOperationsTest, RotationsTurnTheBox) {
  const kit::Image turned = ImageUtils::imageRotatedByDegrees(marked(40, 20), 90);
  EXPECT_EQ(turned.width(), 20);
  EXPECT_EQ(turned.height(), 40);
  EXPECT_EQ(redQuadrant(turned), "tr");  // a quarter turn clockwise on screen
  const kit::Image flagged = ImageScale::imageRotated(marked(4, 2).withScale(2), 12);
  EXPECT_EQ(flagged.orientation(), 3);
  EXPECT_EQ(flagged.scale(), 1);
}

// The framed thumbnail: border, rounded corners cut, and a shadow that makes the picture larger;
// tints fill only where the mask is opaque.
TEST_F(ImageOperationsTest, FramedThumbnailsAndTints) {
  const double scale = kit::Screen::scale();
  const kit::Color green{0, 1, 0, 1};
  const kit::Image framed = ImageHelper::aspectScaleToMaxSize(marked(200, 100), 50, 2, green, 0, {}, 0, std::nullopt);
  EXPECT_EQ(framed.width(), static_cast<int>(54 * scale));
  EXPECT_EQ(framed.height(), static_cast<int>(29 * scale));
  EXPECT_EQ(at(framed, 2.0 / 54, 0.5), 0xFF00FF00u);  // the border
  EXPECT_EQ(at(framed, 10.0 / 54, 8.0 / 29), kRed);   // the picture inside it

  const kit::Image rounded = ImageHelper::aspectScaleToMaxSize(marked(200, 100), 50, 2, green, 10, {}, 0, std::nullopt);
  EXPECT_EQ(at(rounded, 3.0 / 54, 3.0 / 29), kClear);  // cut away by the corner

  const kit::Image shadowed = ImageHelper::aspectScaleToMaxSize(marked(200, 100), 50, {0, 3}, 4, std::nullopt);
  EXPECT_EQ(shadowed.width(), static_cast<int>(58 * scale));
  EXPECT_EQ(shadowed.height(), static_cast<int>(33 * scale));
  EXPECT_GT(at(shadowed, 0.5, 31.0 / 33) >> 24, 0u);  // shadow below the picture
  EXPECT_EQ(at(shadowed, 0.5, 0.5), kBlue);

  std::vector<std::uint32_t> half(100, kClear);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) half[static_cast<std::size_t>(y * 10 + x)] = 0xFF000000;
  kit::ImageContext context({10, 10});
  ImageHelper::drawInRectWithAlphaMaskColor(context.painter(), kit::Image::fromPremultipliedPixels(10, 10, half),
                                            {0, 0, 10, 10}, green);
  const kit::Image tinted = context.image();
  EXPECT_EQ(at(tinted, 0.2, 0.5), 0xFF00FF00u);
  EXPECT_EQ(at(tinted, 0.8, 0.5), kClear);
}

}  // namespace
