// The QQ Connect client's views: the notice's layout (picture and text as one centred group) and
// sequence (fade in, stay, fade out, the completion once), window sliding, the web bar picture.

#include <gtest/gtest.h>

#include "kit/Paths.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/Window.h"
#include "partners/qq-connect/TCWebNavigationController.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/UINotifyView.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;

class UINotifyViewTest : public uitest::UiTest {};

// A square of opaque white pixels, side * side of them.
kit::Image picture(int side) {
  return kit::Image::fromPremultipliedPixels(side, side, std::vector<std::uint32_t>(side * side, 0xFFFFFFFFu));
}

TEST_F(UINotifyViewTest, PictureAndTextFormOneCentredGroup) {
  auto notice = UINotifyView::notifyViewWithImage(picture(40), "");
  EXPECT_EQ(notice->frame().size.width, 280);
  EXPECT_EQ(notice->frame().size.height, 45);
  EXPECT_EQ(notice->imageView().frame().origin.x, 130);  // (280 - 20 - 0) / 2
  // (45 - 20) / 2: the picture is laid out 20 high, whatever its 40 pixels.
  EXPECT_EQ(notice->imageView().frame().origin.y, 12.5);
  EXPECT_EQ(notice->textLabel().frame().size.width, 0);

  notice->setText("头像设置成功");
  // Measured rather than fixed, since the width depends on the font. It is read straight after
  // setText, which must therefore lay the notice out again at once.
  const double textWidth = notice->textLabel().frame().size.width;
  EXPECT_GT(textWidth, 0);
  // A text 100 wide would put the picture at 80 and the text from 100 to 200, leaving 80 free on
  // both sides.
  EXPECT_DOUBLE_EQ(notice->imageView().frame().origin.x, (280 - 20 - textWidth) / 2);
  EXPECT_DOUBLE_EQ(notice->textLabel().frame().origin.x, notice->imageView().frame().origin.x + 20);
  EXPECT_EQ(notice->textLabel().alpha(), 0) << "hidden until shown";
}

TEST_F(UINotifyViewTest, CompletionRunsOnceAfterTheStay) {
  auto notice = UINotifyView::notifyViewWithImage(picture(40), "已保存");
  int completions = 0;
  notice->presentWithDuration(0.3, 0.5, nullptr, [&] { ++completions; });
  EXPECT_TRUE(notice->isAnimating());
  // Read before the event loop turns again, so these are the values presentWithDuration sets at
  // once. The completion must not have run inside that call either.
  EXPECT_DOUBLE_EQ(notice->currentOpacity(), 0.75);
  EXPECT_EQ(notice->textLabel().alpha(), 1);
  EXPECT_EQ(completions, 0);
  ASSERT_TRUE(spinUntil([&] { return seen(completions) > 0; }));
  // No second completion: no delayed call is left, and every timer running has had its turn.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
  ASSERT_TRUE(testsupport::timersTurned());
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(notice->isAnimating());
  EXPECT_DOUBLE_EQ(notice->currentOpacity(), 0);
  EXPECT_EQ(notice->imageView().alpha(), 0);
}

TEST_F(UINotifyViewTest, ANoticeThatIsGoneCallsNobody) {
  int completions = 0;
  {
    // The notice lives only in this block and is gone while its sequence is still pending. The
    // counter is declared outside, so a late completion would be counted and not write to a dead
    // variable.
    auto notice = UINotifyView::notifyViewWithImage(std::nullopt, "x");
    notice->presentWithDuration(0.1, 0.1, nullptr, [&] { ++completions; });
  }
  // Past the gone notice's time: no delayed call is left, and every timer running has had its turn.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
  ASSERT_TRUE(testsupport::timersTurned());
  EXPECT_EQ(completions, 0);
}

}  // namespace

namespace {

class TcWindowToolTest : public uitest::UiTest {};

TEST_F(TcWindowToolTest, WindowsSlideOutAndBackButTheKeptOne) {
  kit::Window other({0, 0, 320, 480});
  other.makeKeyAndVisible();
  kit::Window kept({0, 0, 100, 100});
  kept.makeKeyAndVisible();
  const double width = kit::Screen::bounds().size.width;
  TcApiTool::MoveAllWindowOutOfScreen({&kept}, true);
  // The screen's width is the first position wholly past the right edge. The kept window stays at
  // 0 because it is in the list passed in.
  EXPECT_EQ(other.frame().origin.x, width);
  EXPECT_EQ(kept.frame().origin.x, 0);
  TcApiTool::MoveAllWindowIntoScreen({&kept}, false);
  EXPECT_EQ(other.frame().origin.x, 0);
  TcApiTool::MoveWindowAnimation(other, 1, {5, 5, 10, 10}, 0.3);
  EXPECT_EQ(other.frame().origin.x, 0) << "only animation 0 moves";
}

TEST_F(TcWindowToolTest, NavigationBarPictureComesFromThePackageOrIsDrawn) {
  // The app info is shared by the whole process, so the test sets it before each lookup instead of
  // relying on what was there.
  TcApiTool::setAppInfo({});
  EXPECT_EQ(TCWebNavigationController::navigationBarPicturePath(),
            kit::Paths::resources() / "TencentOpenApi_IOS_Bundle.bundle/tencentSDKNavigationBar.png");
  TcApiTool::setAppInfo({{"tencentSDKResource", kit::Dictionary{{"NavigationBar", "My.bundle/bar.png"}}}});
  EXPECT_EQ(TCWebNavigationController::navigationBarPicturePath(), kit::Paths::resources() / "My.bundle/bar.png");
  // A value of the wrong kind gives no path at all; it doesn't fall back to the default picture's
  // path.
  TcApiTool::setAppInfo({{"tencentSDKResource", kit::Dictionary{{"NavigationBar", 3}}}});
  EXPECT_FALSE(TCWebNavigationController::navigationBarPicturePath());
  // Also leaves the shared info empty for whichever test runs next.
  TcApiTool::setAppInfo({});
  const kit::Image drawn = TCWebNavigationController::defaultNavigationBarPicture();
  EXPECT_EQ(drawn.width(), 640);
  EXPECT_EQ(drawn.height(), 88);
}

}  // namespace
