// The QQ head-picture screen on its own (scaling, zoom limits, the cut, the nick, each answer's
// notice and report, cancel), TCUiKit's window around it, and the facade's head-picture path
// against the stand-in: the size limit, PNG or JPEG, the upload and the screen closing after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/Window.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/SetHeadImageViewController.h"
#include "partners/qq-connect/TCUiKit.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "support/QQConnectStandin.h"
#include "support/Spin.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;
using namespace std::chrono_literals;

constexpr const char* kOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";

// A picture whose every pixel tells where it came from: x in bits 10 to 19, y in bits 0 to 9.
kit::Image coordinatePicture(int width, int height) {
  // The ten-bit masks wrap coordinates at 1024: x = 2000 is stored as 976. Origins can therefore
  // be compared only in pictures whose cut starts below 1024. Alpha is full, so the premultiplied
  // values are the plain ones.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] =
          0xFF000000u | (static_cast<std::uint32_t>(x & 0x3FF) << 10) | static_cast<std::uint32_t>(y & 0x3FF);
  return kit::Image::fromPremultipliedPixels(width, height, pixels);
}

// Undoes coordinatePicture's packing on the top left pixel. A cut starting at (160, 120) has
// 0xFF028078 there: shifting by 10 and masking gives 160, masking alone gives 120, and the alpha
// bits fall outside both masks. This holds for unscaled cuts; a scaled one may hold blended
// pixels. An empty picture throws at at(0).
kit::Point originOf(const kit::Image& cut) {
  const std::uint32_t first = cut.premultipliedPixels().at(0);
  return {static_cast<double>((first >> 10) & 0x3FF), static_cast<double>(first & 0x3FF)};
}

// The uploader: records each cut and answers the sequence numbers it was given.
class RecordingUploader : public setHeadImageDelegate {
 public:
  // Answers are used up from the front, and once none is left each call returns 7. The screen
  // keeps the returned number as its seq(); -1 stands for an upload that did not start, which
  // makes the screen try its fallback cut.
  std::int32_t didFinishedSetUserLocalPic(SetHeadImageViewController&, const kit::Image& image,
                                          const std::string& fileName) override {
    cuts.push_back(image);
    names.push_back(fileName);
    if (answers.empty()) return 7;
    const std::int32_t answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  // Counts every request to close, not only the cancel button: the screen also calls this once the
  // notice of a successful answer has gone.
  bool didCancelled(SetHeadImageViewController&) override {
    ++cancels;
    return true;
  }
  // Parallel lists: names[i] is the file name that came with cuts[i].
  std::vector<kit::Image> cuts;
  std::vector<std::string> names;
  std::vector<std::int32_t> answers;
  int cancels = 0;
};

class SetHeadImageViewControllerTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    standin.pointSettingsHere();
    kit::Settings::setOverride("network.kind", "wifi");
  }
  void TearDown() override {
    // Ends the window's hold on the screen while the uploader, whose address the screen was given,
    // still exists.
    window().setRootViewController(nullptr);
    kit::Settings::clearOverride("network.kind");
    UiTest::TearDown();
  }
  // The screen as the test window's root, with the picture handed over.
  std::shared_ptr<SetHeadImageViewController> show(const kit::Image& picture) {
    // The delegate and app id are set before the screen becomes the root, and the picture only
    // afterwards. The closing layout pass lets callers read zoom, offsets and frames straight
    // away, without spinning.
    auto screen = std::make_shared<SetHeadImageViewController>();
    screen->setDelegate(&uploader);
    screen->setAppId("108527364");
    window().setRootViewController(screen);
    screen->setImage(picture);
    kit::simulate::layoutAll();
    return screen;
  }
  // "选取", then the cut a moment later.
  void select(SetHeadImageViewController& screen) {
    // The tap only disables the button; the cut follows later, so the wait ends on either outcome:
    // the button is on again (no network, or nothing started) or an upload is under way. Callers
    // must check which one it was. A failed ASSERT here leaves this helper only, not the calling
    // test.
    ASSERT_TRUE(kit::simulate::tap(*screen.selectButton()));
    EXPECT_FALSE(screen.selectButton()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return screen.selectButton()->isEnabled() || screen.isSetUserPic(); }));
  }
  std::vector<std::string> reports() { return standin.service().reportedActions(); }
  // Reports arrive some time after the action, hence the wait. The whole list is searched, so a
  // hit says that the action was reported at some point in this test, not when or how often.
  bool reported(const std::string& action) {
    return spinUntil([&] {
      const auto all = reports();
      return std::find(all.begin(), all.end(), action) != all.end();
    });
  }

  testsupport::QQConnectStandin standin;
  RecordingUploader uploader;
};

// The minimum zoom is 320 over the shorter shown side, and the maximum is the greater of 1 and
// twice the minimum. For 640 x 480 that is 320 / 480 = 0.667 and 1.333; for 3000 x 1000 it is
// 0.32, and twice that is below 1, so 1 holds. The size limit is on area, 2048 x 2048 = 4194304
// pixels: 3000 x 2000 exceeds it and becomes 2048 x 1365, while 3000 x 1000 stays whole.
TEST_F(SetHeadImageViewControllerTest, LargePicturesAreShownScaledDownAndZoomStartsAtTheSquare) {
  struct Case {
    int width, height;
    int shownWidth, shownHeight;
    double minimum, maximum;
  };
  const Case cases[] = {
      {3000, 2000, 2048, 1365, 320.0 * 2048 / 1365 / 2048, 1.0},  // reduced; a small minimum allows up to 1
      {2048, 2048, 2048, 2048, 320.0 / 2048, 1.0},                // exactly the limit in area: as it is
      {3000, 1000, 3000, 1000, 320.0 * 3000 / 1000 / 3000, 1.0},  // wide, but within the area
      {640, 480, 640, 480, 320.0 * 640 / 480 / 640, 2 * 320.0 * 640 / 480 / 640},
      {200, 300, 200, 300, 1.6, 3.2},  // small pictures are enlarged
  };
  for (const Case& c : cases) {
    auto screen = show(coordinatePicture(c.width, c.height));
    ASSERT_TRUE(screen->image());
    EXPECT_EQ(screen->image()->width(), c.shownWidth) << c.width;
    EXPECT_EQ(screen->image()->height(), c.shownHeight) << c.width;
    kit::ScrollView& scroller = *screen->scrollView();
    EXPECT_NEAR(scroller.minimumZoomScale(), c.minimum, 1e-9) << c.width;
    EXPECT_NEAR(scroller.maximumZoomScale(), c.maximum, 1e-9) << c.width;
    EXPECT_NEAR(scroller.zoomScale(), c.minimum, 1e-9) << c.width;
    // The shorter side fills the square; the picture starts centred in it.
    const kit::Size content = scroller.contentSize();
    EXPECT_NEAR(std::min(content.width, content.height), 320, 1e-6) << c.width;
    EXPECT_EQ(scroller.contentInset(), (kit::EdgeInsets{80, 0, 81, 1})) << c.width;
    EXPECT_NEAR(scroller.contentOffset().x, (content.width - 320) / 2, 1e-6) << c.width;
    // The 80 is the top inset, which shifts the resting position up. For 640 x 480 the content is
    // 426.67 x 320, giving an offset of (53.33, -80); for 200 x 300 it is 320 x 480, giving (0,
    // 0).
    EXPECT_NEAR(scroller.contentOffset().y, (content.height - 320) / 2 - 80, 1e-6) << c.width;
    EXPECT_FALSE(screen->activityView()) << "the busy indicator goes once the picture is there";
  }
}

TEST_F(SetHeadImageViewControllerTest, TheCutIsTheSquaresPartOfThePicture) {
  auto screen = show(coordinatePicture(640, 480));
  select(*screen);
  ASSERT_EQ(uploader.cuts.size(), 1u);
  // At the minimum zoom (2/3) the square's inside is 318 / (2/3) = 477 pixels, from (81.5, 1.5).
  EXPECT_EQ(uploader.cuts[0].width(), 477);
  EXPECT_EQ(uploader.cuts[0].height(), 477);
  // The centred offset of 53.33 plus the one point inside the square's edge is 54.33, and divided
  // by 2/3 that is 81.5. This lies between two pixels, so the tolerance of 0.5 accepts a cut
  // starting at 81 or at 82.
  EXPECT_NEAR(originOf(uploader.cuts[0]).x, 81.5, 0.5);
  EXPECT_NEAR(originOf(uploader.cuts[0]).y, 1.5, 0.5);
  EXPECT_EQ(uploader.names[0], "qqPic");
  EXPECT_EQ(screen->seq(), 7);
  EXPECT_TRUE(screen->activityView()) << "busy while the upload runs";

  // Zoomed in on the middle: a smaller part, still the one under the square.
  screen->setUserHeadPicResponse(nullptr);
  // Pinching by 2 takes the zoom from 2/3 to its maximum of 4/3, so the cut shrinks to 318 / (4/3)
  // = 238.5 pixels.
  ASSERT_TRUE(kit::simulate::pinch(*screen->scrollView(), 2));
  // Taken before the tap, so that it describes the zoom and offset the cut is about to be made
  // from.
  const kit::Rect expected = screen->cutRect();
  EXPECT_NEAR(expected.width(), 318 / screen->scrollView()->maximumZoomScale(), 1e-6);
  select(*screen);
  ASSERT_EQ(uploader.cuts.size(), 2u);
  EXPECT_NEAR(uploader.cuts[1].width(), expected.width(), 0.5);
  EXPECT_NEAR(originOf(uploader.cuts[1]).x, expected.x(), 0.5);
  EXPECT_NEAR(originOf(uploader.cuts[1]).y, expected.y(), 0.5);
  // The desktop's wheel zooms here rather than scrolling: toward the user out, away in.
  const double zoomed = screen->scrollView()->zoomScale();
  ASSERT_TRUE(kit::simulate::wheel(*screen->scrollView(), 1));
  // One wheel step is a factor of 1.1. The zoom stands at its maximum here, so the step out has to
  // come first; a step in would run into the limit and show nothing.
  EXPECT_NEAR(screen->scrollView()->zoomScale(), zoomed / 1.1, 1e-9);
  ASSERT_TRUE(kit::simulate::wheel(*screen->scrollView(), -1));
  EXPECT_NEAR(screen->scrollView()->zoomScale(), zoomed, 1e-9);

  // A cut wider than 640 pixels is sent as 640 x 640.
  auto wide = show(coordinatePicture(3000, 2000));
  // The shown picture is 2048 x 1365 at zoom 320 / 1365, so the square covers 318 x 1365 / 320,
  // about 1356 pixels, well over 640. The uploader is still the same one, which makes this its
  // third cut.
  select(*wide);
  ASSERT_EQ(uploader.cuts.size(), 3u);
  EXPECT_EQ(uploader.cuts[2].width(), 640);
  EXPECT_EQ(uploader.cuts[2].height(), 640);
}

TEST_F(SetHeadImageViewControllerTest, AnUploaderThatStartsNothingGetsTheCentredCutThenLeavesTheButtonOn) {
  // One refusal for the cut under the square and one for the fallback; with a single -1 the
  // fallback would be answered 7 and count as started.
  uploader.answers = {-1, -1};
  auto screen = show(coordinatePicture(640, 480));
  select(*screen);
  ASSERT_EQ(uploader.cuts.size(), 2u);
  // The fallback: half the shorter side, from a quarter of each side.
  EXPECT_EQ(uploader.cuts[1].width(), 240);
  // 640 / 4 and 480 / 4 are whole pixels and the cut is not scaled, so the origin can be compared
  // exactly.
  EXPECT_EQ(originOf(uploader.cuts[1]), (kit::Point{160, 120}));
  EXPECT_TRUE(screen->selectButton()->isEnabled());
  EXPECT_EQ(screen->seq(), -1);
  EXPECT_FALSE(screen->activityView());
}

TEST_F(SetHeadImageViewControllerTest, NoNetworkOffersARetryAndSendsNothing) {
  auto screen = show(coordinatePicture(640, 480));
  // Switched off only after the picture is shown: the network is looked at when the button is
  // tapped, not when the screen opens.
  kit::Settings::setOverride("network.kind", "none");
  select(*screen);
  EXPECT_TRUE(uploader.cuts.empty());
  EXPECT_EQ(screen->selectButton()->titleForState(kit::ControlState::Normal), "重试");
  ASSERT_TRUE(screen->notifyView());
  EXPECT_EQ(screen->notifyView()->text(), "网络有问题，检查一下网络再重试:)");
  EXPECT_EQ(kit::imageName(*screen->notifyView()->image()), "TencentOpenApi_IOS_Bundle.bundle/error.png");
  ASSERT_TRUE(reported("10655"));
  // The retry is reported as such and goes through once the network is back.
  kit::Settings::setOverride("network.kind", "wifi");
  // The button reads "重试" by now, which is why this tap is reported as "10657" and the first one
  // as "10655".
  select(*screen);
  EXPECT_EQ(uploader.cuts.size(), 1u);
  ASSERT_TRUE(reported("10657"));
}

TEST_F(SetHeadImageViewControllerTest, EachAnswerShowsItsNoticeReportsAndClosesOrStays) {
  struct Case {
    const char* name;
    std::int32_t retCode;
    kit::Value json;
    std::string notice;
    std::string picture;
    const char* report;  // none: nothing reported
    bool closes;
  };
  const Case cases[] = {
      {"success", 0, kit::Dictionary{{"ret", 0}, {"msg", "ok"}}, "设置成功",
       "TencentOpenApi_IOS_Bundle.bundle/success.png", "10658", true},
      {"transport failure", 1, kit::Value(), "网络有问题，检查一下网络再重试:)",
       "TencentOpenApi_IOS_Bundle.bundle/error.png", "10660", false},
      {"no JSON", 0, kit::Value(), "网络有问题，检查一下网络再重试:)", "TencentOpenApi_IOS_Bundle.bundle/error.png",
       "10660", false},
      {"refused", 0, kit::Dictionary{{"ret", 100030}}, "设置出错了，请重新登录再尝试下呢:)",
       "TencentOpenApi_IOS_Bundle.bundle/error.png", "10660", false},
      {"ret no number", 0, kit::Dictionary{{"ret", "0"}}, "", "", nullptr, true},
  };
  for (const Case& c : cases) {
    standin.service().recordReport("-");  // a mark: only what follows counts
    // The uploader is shared by all cases, and the count is compared with exactly 0 or 1 below.
    uploader.cancels = 0;
    auto screen = show(coordinatePicture(640, 480));
    // Puts the screen into the busy state an answer normally meets, so the checks that the button
    // is on and the indicator gone mean something.
    select(*screen);
    APIResponse answer;
    answer.retCode = c.retCode;
    answer.jsonResponse = c.json;
    // True means only that there was an answer to handle: refusals and transport failures give
    // true as well, and a null answer gives false.
    ASSERT_TRUE(screen->setViewControllerResponse(&answer)) << c.name;
    ASSERT_TRUE(screen->notifyView()) << c.name;
    EXPECT_EQ(screen->notifyView()->text(), c.notice) << c.name;
    // The case without a numeric "ret" still puts up a notice view, but with empty text and no
    // picture, so the picture may be absent here.
    const auto& picture = screen->notifyView()->image();
    EXPECT_EQ(picture ? kit::imageName(*picture) : "", c.picture) << c.name;
    EXPECT_TRUE(screen->selectButton()->isEnabled()) << c.name;
    EXPECT_EQ(screen->selectButton()->titleForState(kit::ControlState::Normal), c.closes ? "选取" : "重试") << c.name;
    EXPECT_FALSE(screen->activityView()) << c.name;
    // The notice goes after 1.1 s; a success (or an answer without a number) then closes.
    ASSERT_TRUE(spinUntil([&] { return !screen->notifyView(); })) << c.name;
    // Read without a further wait: the request to close has been made by the time the notice is
    // gone.
    EXPECT_EQ(uploader.cancels, c.closes ? 1 : 0) << c.name;
    if (c.report) {
      ASSERT_TRUE(reported(c.report)) << c.name;
    } else {
      // Searching backwards finds the newest mark, so the range from rbegin() to it holds just
      // this case's reports. Earlier cases did report "10658" and "10660", and without the mark
      // they would fail this check.
      const auto all = reports();
      const auto mark = std::find(all.rbegin(), all.rend(), "-");
      EXPECT_TRUE(std::none_of(all.rbegin(), mark, [](const std::string& a) { return a == "10658" || a == "10660"; }))
          << c.name;
    }
  }
  EXPECT_FALSE(show(coordinatePicture(10, 10))->setViewControllerResponse(nullptr));
}

TEST_F(SetHeadImageViewControllerTest, CancelAndDragAreReported) {
  auto screen = show(coordinatePicture(640, 480));
  // The drag is made first because it must be reported on its own, before the cancel tap asks the
  // uploader to close the screen.
  ASSERT_TRUE(kit::simulate::dragView(*screen->scrollView(), -40, 0));
  ASSERT_TRUE(reported("10654"));
  ASSERT_TRUE(kit::simulate::tap(*screen->cancelButton()));
  EXPECT_EQ(uploader.cancels, 1);
  ASSERT_TRUE(reported("10656"));
}

// Characters from 256 up count two units and the others one, whatever their length in UTF-8. A
// nick over the limit keeps what fits into 23 units and gets "…" in the last one: thirteen Chinese
// characters are 26 units, eleven of them (22) stay, as a twelfth would make 24.
TEST_F(SetHeadImageViewControllerTest, NicksAreCutAtTwentyFourUnits) {
  const std::string latin30(30, 'a');
  std::string chinese12, chinese13;
  // Each of these characters takes three bytes in UTF-8, so the 11 * 3 in the table below cuts
  // after the eleventh whole character.
  for (int i = 0; i < 12; ++i) chinese12 += "厨";
  chinese13 = chinese12 + "王";
  struct Case {
    std::string nick, shown;
  };
  const Case cases[] = {
      {latin30, std::string(23, 'a') + "…"},
      {std::string(24, 'a'), std::string(24, 'a')},
      {chinese12, chinese12},  // 24 units: whole
      {chinese13, chinese12.substr(0, 11 * 3) + "…"},
      {"", ""},
      {"é" + std::string(23, 'b') + "c", "é" + std::string(22, 'b') + "…"},  // é is below 256: one unit
  };
  for (const Case& c : cases)
    EXPECT_EQ(SetHeadImageViewController::stringByTCOSDKTruncateWithDotAtLimit(24, c.nick), c.shown) << c.nick;

  // The label and the QQ mark form one centred group in the top band.
  auto screen = show(coordinatePicture(64, 64));
  // An empty nick and a map without "nick" are both turned down, so the caller can tell that
  // nothing was set.
  EXPECT_FALSE(screen->setViewControllerData({{"nick", ""}}));
  EXPECT_FALSE(screen->setViewControllerData({{"other", "x"}}));
  ASSERT_TRUE(screen->setViewControllerData({{"nick", latin30}}));
  EXPECT_EQ(screen->nickLabel()->text(), std::string(23, 'a') + "…");
  const kit::Rect label = screen->nickLabel()->frame();
  kit::ImageView* mark = uitest::findView<kit::ImageView>(screen->view(), [](kit::ImageView& v) {
    return kit::imageName(v.image()) == "TencentOpenApi_IOS_Bundle.bundle/qqicon.png";
  });
  ASSERT_TRUE(mark);
  EXPECT_DOUBLE_EQ(label.x() - mark->frame().maxX(), 3.5);
  // The group runs from the mark's left edge to the label's right edge, and its middle must lie at
  // 160, half of the 320-point width, however long the nick is.
  EXPECT_NEAR(mark->frame().x() + (label.maxX() - mark->frame().x()) / 2, 160, 1e-9);
}

// ---- the window kit ---------------------------------------------------------------------------------

class TCUiKitTest : public SetHeadImageViewControllerTest {};

TEST_F(TCUiKitTest, TheOwnWindowCoversTheAppAndGivesItBackOnClose) {
  TCUiKit ui("108527364");
  // No picture is the first thing tried, so that the refusal cannot come from a window that is
  // already open.
  EXPECT_FALSE(ui.popSetHeadImageViewWnd(&uploader, std::nullopt, "", std::nullopt)) << "no picture, no window";
  EXPECT_FALSE(ui.window());

  ASSERT_TRUE(ui.popSetHeadImageViewWnd(&uploader, coordinatePicture(640, 480), "me.png", std::string("小厨")));
  ASSERT_TRUE(ui.window());
  EXPECT_EQ(kit::Window::keyWindow(), ui.window());
  EXPECT_EQ(window().frame().x(), 320) << "the app's window is moved aside";
  EXPECT_FALSE(ui.popSetHeadImageViewWnd(&uploader, coordinatePicture(8, 8), "", std::nullopt)) << "one at a time";
  // A plain pointer to a screen that goes with the window; it is not used after doClose().
  SetHeadImageViewController* screen = ui.headImageScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->fileName(), "me.png");
  // The picture reaches the screen a moment later.
  ASSERT_TRUE(spinUntil([&] { return screen->image().has_value(); }));
  EXPECT_EQ(screen->image()->width(), 640);
  EXPECT_EQ(screen->nickLabel()->text(), "小厨");
  ASSERT_TRUE(reported("10653"));

  ui.doClose();
  EXPECT_FALSE(ui.window());
  EXPECT_EQ(window().frame().x(), 0);
  EXPECT_EQ(kit::Window::keyWindow(), &window());
  ASSERT_TRUE(reported("10659")) << "closed with a nick";
  // Closing twice must be harmless, since the screen and the app may both ask for it.
  ui.doClose();  // nothing left to close

  // A screen handed to the caller: no window; without a nick it closes as "10661".
  auto handed = ui.getHeadImageViewController(&uploader, coordinatePicture(64, 64), "", std::nullopt);
  ASSERT_TRUE(handed);
  EXPECT_FALSE(ui.window());
  // An empty file name is replaced by "qqPic", whereas "me.png" above was kept.
  EXPECT_EQ(handed->fileName(), "qqPic");
  window().setRootViewController(handed);
  ASSERT_TRUE(spinUntil([&] { return handed->image().has_value(); }));
  EXPECT_FALSE(ui.getHeadImageViewController(&uploader, std::nullopt, "", std::nullopt));
  // The handed-out screen is still the root of the app's window, yet this opens: the rule of one
  // at a time is about the kit's own window. Closing at once, without waiting for the picture, is
  // reported too.
  ASSERT_TRUE(ui.popSetHeadImageViewWnd(&uploader, coordinatePicture(64, 64), "", std::nullopt));
  ui.doClose();
  ASSERT_TRUE(reported("10661"));
}

// ---- the facade's head picture against the stand-in --------------------------------------------------

class RecordingSession : public TencentSessionDelegate {
 public:
  void setUserHeadpicResponse(const APIResponse& r) override { answers.push_back(r); }
  // The pointer is kept for comparison only; the screen may be gone by the time a test looks at
  // it.
  void tencentOAuthDoCloseViewController(TencentOAuth&, kit::ViewController* screen) override {
    closed.push_back(screen);
  }
  std::vector<APIResponse> answers;
  std::vector<kit::ViewController*> closed;
};

class TencentOAuthHeadpicTest : public SetHeadImageViewControllerTest {
 protected:
  void SetUp() override {
    SetHeadImageViewControllerTest::SetUp();
    OpenApi::reset();
    ConfigManager::reset();
    standin.pointOpenApiHere();
    oauth = std::make_unique<TencentOAuth>("108527364", &session);
    // Token, expiry and open id together make the session valid; the expiry lies an hour ahead so
    // that it cannot run out during a test.
    oauth->setAccessToken(standin.service().issueToken(kOpenId));
    oauth->setExpirationDate(kit::Date{kit::secondsSince1970() + 3600});
    oauth->setOpenId(std::string(kOpenId));
  }
  void TearDown() override {
    oauth.reset();
    ConfigManager::reset();
    OpenApi::reset();
    SetHeadImageViewControllerTest::TearDown();
  }
  static TCSetUserHeadpic headpic(const kit::Image& picture, std::optional<std::string> name = std::nullopt) {
    TCSetUserHeadpic params = TCSetUserHeadpic::dictionary();
    params.setParamImage(std::make_shared<const kit::Image>(picture));
    params.setParamFileName(std::move(name));
    return params;
  }
  // The picture part of the last upload the stand-in saw.
  std::optional<standins::FormPart> uploadedPicture() {
    // The last upload counts, as one test may send several. The part is returned as a copy,
    // because the list it comes from ends with this call. Empty if nothing was uploaded or the
    // form has no such part.
    const auto uploads = standin.requests().withPathEnding("/user/set_user_face");
    if (uploads.empty()) return std::nullopt;
    for (const auto& part : uploads.back().parts)
      if (part.name == "picture") return part;
    return std::nullopt;
  }

  RecordingSession session;
  // Declared after session, whose address it holds, so it is destroyed before it.
  std::unique_ptr<TencentOAuth> oauth;
};

TEST_F(TencentOAuthHeadpicTest, PicturesLargerThan3264By2448AreRefusedWithoutAScreen) {
  // One pixel column over the limit. The call still returns true: the refusal comes as an answer
  // to the session delegate, before the call returns, so no wait is needed.
  ASSERT_TRUE(oauth->setUserHeadpic(headpic(
      kit::Image::fromPremultipliedPixels(3265, 2448, std::vector<std::uint32_t>(3265u * 2448u, 0xFF808080u)))));
  ASSERT_EQ(session.answers.size(), 1u);
  EXPECT_EQ(session.answers[0].retCode, 1);
  EXPECT_EQ(session.answers[0].detailRetCode, 65536);
  EXPECT_EQ(session.answers[0].errorMsg, "设置头像图片过大, 需要小于(3264 * 2448)");
  // The window kit may not exist at all yet, which is as good as having no window.
  EXPECT_FALSE(oauth->tcUiKit() && oauth->tcUiKit()->window());
  // No picture at all is answered the same way.
  ASSERT_TRUE(oauth->setUserHeadpic(TCSetUserHeadpic::dictionary()));
  EXPECT_EQ(session.answers.size(), 2u);

  ASSERT_TRUE(oauth->setUserHeadpic(headpic(
      kit::Image::fromPremultipliedPixels(3264, 2448, std::vector<std::uint32_t>(3264u * 2448u, 0xFF808080u)))));
  ASSERT_TRUE(oauth->tcUiKit() && oauth->tcUiKit()->window());
  SetHeadImageViewController* screen = oauth->tcUiKit()->headImageScreen();
  ASSERT_TRUE(spinUntil([&] { return screen->image().has_value(); }));
  // 3264 x 2448 is accepted for upload, but its 7990272 pixels exceed the screen's own area limit
  // of 4194304, so the two limits work independently.
  EXPECT_EQ(screen->image()->width(), 2048) << "shown scaled down";

  // Without a valid session nothing opens.
  oauth->tcUiKit()->doClose();
  // An expiry of now has already passed when it is checked. The window was closed first, so that
  // the refusal below is due to the session and not to an open screen.
  oauth->setExpirationDate(kit::Date{kit::secondsSince1970()});
  EXPECT_FALSE(oauth->setUserHeadpic(headpic(coordinatePicture(64, 64))));
}

TEST_F(TencentOAuthHeadpicTest, SmallPicturesGoAsPngLargeOnesAsJpeg) {
  // Never shown; it only fills the parameter, as the facade's uploader method is called directly.
  SetHeadImageViewController screen;
  // A flat picture packs into a tiny PNG; noise does not.
  const kit::Image flat =
      kit::Image::fromPremultipliedPixels(640, 640, std::vector<std::uint32_t>(640u * 640u, 0xFF336699u));
  std::vector<std::uint32_t> noise(640u * 640u);
  // The fixed seed gives the same noise, and so the same PNG size, on every run. The unsigned
  // arithmetic below wraps by definition.
  std::uint32_t seed = 12345;
  for (auto& pixel : noise) {
    seed = seed * 1664525u + 1013904223u;
    pixel = 0xFF000000u | (seed >> 8);
  }
  const kit::Image noisy = kit::Image::fromPremultipliedPixels(640, 640, noise);
  // Makes sure the two pictures lie on either side of the limit; otherwise the signature checks
  // would say nothing about the choice of format.
  ASSERT_LE(flat.encodePng()->size(), TencentOAuth::kHeadpicPngLimit);
  ASSERT_GT(noisy.encodePng()->size(), TencentOAuth::kHeadpicPngLimit);

  for (const auto& [picture, signature] :
       {std::pair{flat, std::string("\x89PNG")}, std::pair{noisy, std::string("\xFF\xD8")}}) {
    // The answers pile up over both rounds, so the wait is for one more than before.
    const std::size_t before = session.answers.size();
    const std::int32_t seq = oauth->didFinishedSetUserLocalPic(screen, picture, "");
    // Request numbers start above 1000, which keeps them apart from the -1 of an upload that was
    // not started.
    ASSERT_GT(seq, 1000);
    ASSERT_TRUE(spinUntil([&] { return seen(session.answers.size()) == before + 1; }));
    EXPECT_EQ(session.answers.back().seq, seq);
    EXPECT_EQ(session.answers.back().retCode, 0);
    EXPECT_EQ(session.answers.back().jsonResponse.find("ret")->asInteger(), 0) << "the stand-in took the picture";
    const auto part = uploadedPicture();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->content.substr(0, signature.size()), signature);
    EXPECT_EQ(part->fileName, "qqPic");
  }
  // An empty picture cannot be encoded, so no request starts and the caller learns it from -1.
  EXPECT_EQ(oauth->didFinishedSetUserLocalPic(screen, kit::Image(), "x"), -1);
}

TEST_F(TencentOAuthHeadpicTest, UploadFromTheScreenThenItClosesWithTheAppBack) {
  ASSERT_TRUE(oauth->setUserHeadpic(headpic(coordinatePicture(640, 480), std::string("head.png"))));
  TCUiKit* ui = oauth->tcUiKit();
  ASSERT_TRUE(ui && ui->window());
  SetHeadImageViewController* screen = ui->headImageScreen();
  ASSERT_TRUE(spinUntil([&] { return screen->image().has_value(); }));
  // The nick was unknown: the facade fetched it, HTML escapes undone, for the screen only.
  ASSERT_TRUE(spinUntil([&] { return screen->nick().has_value(); }));
  // Both kinds of escape must be undone: the angle brackets and quotes, and the backslash at the
  // end, arrive as plain characters.
  EXPECT_EQ(*screen->nick(), "小<厨>\"王\"'s\\");

  select(*screen);
  ASSERT_TRUE(spinUntil([&] { return !session.answers.empty(); }));
  EXPECT_EQ(session.answers[0].retCode, 0);
  const auto part = uploadedPicture();
  ASSERT_TRUE(part);
  EXPECT_EQ(part->fileName, "head.png");
  ASSERT_TRUE(kit::Image::decode(part->content));
  EXPECT_EQ(kit::Image::decode(part->content)->width(), 477);
  // Read right after the answer, because the notice stays for only 1.1 s and the screen goes with
  // the window after that. From there on the screen pointer is no longer used.
  ASSERT_TRUE(screen->notifyView());
  EXPECT_EQ(screen->notifyView()->text(), "设置成功");

  // The notice goes, the screen asks to close, and the window goes with the app's back in place.
  ASSERT_TRUE(spinUntil([&] { return !ui->window(); }));
  EXPECT_EQ(session.closed.size(), 1u);
  EXPECT_EQ(window().frame().x(), 0);
  // The codes follow the whole path: opened, button tapped, picture set, closed with a nick.
  for (const char* action : {"10653", "10655", "10658", "10659"}) EXPECT_TRUE(reported(action)) << action;
  // Both the nick request and the upload must have been let go, not just answered.
  EXPECT_EQ(oauth->liveRequestCount(), 0u);
}

TEST_F(TencentOAuthHeadpicTest, CancelClosesTheScreenAndAScreenCanBeHandedBack) {
  ASSERT_TRUE(oauth->setUserHeadpic(headpic(coordinatePicture(640, 480))));
  TCUiKit* ui = oauth->tcUiKit();
  SetHeadImageViewController* screen = ui->headImageScreen();
  // Tapped without waiting for the picture, so cancelling has to work on a screen that may still
  // be loading.
  ASSERT_TRUE(kit::simulate::tap(*screen->cancelButton()));
  EXPECT_TRUE(ui->window()) << "closed a moment later, not inside the button's action";
  ASSERT_TRUE(spinUntil([&] { return !ui->window(); }));
  ASSERT_EQ(session.closed.size(), 1u);
  // Only the address is compared, as the window that held the screen is gone.
  EXPECT_EQ(session.closed[0], screen);
  EXPECT_EQ(window().frame().x(), 0);

  std::shared_ptr<kit::ViewController> handed;
  // With a place to put it, the facade hands the screen to the caller and opens no window; showing
  // it is then up to the caller.
  ASSERT_TRUE(oauth->setUserHeadpic(headpic(coordinatePicture(640, 480)), &handed));
  ASSERT_TRUE(std::dynamic_pointer_cast<SetHeadImageViewController>(handed));
  EXPECT_FALSE(ui->window());
}

}  // namespace
