/*
 * Builds the ingredient page by hand inside the scroll view of its base class: a hairline, then
 * rows of two ingredients each, then the titled bar. Row positions are all counted down from
 * kBarHeight, so the hairline, the rows and the content height move together when it changes. The
 * bar builder is static and keeps no state, which lets other screens use it.
 */
#include "screens/PrepareShowViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "screens/CookbookDetailViews.h"
#include "ui/ScreenModes.h"

namespace {
constexpr double kBackMargin = 5;
}  // namespace

PrepareShowViewController::PrepareShowViewController(std::string nibName)
    : FullScreenPageViewController(std::move(nibName)) {}

std::shared_ptr<kit::View> PrepareShowViewController::CustomNavgationBar(const kit::Rect& frame,
                                                                         const kit::LifeGuard& target,
                                                                         const std::string& title,
                                                                         std::function<void()> action) {
  auto bar = std::make_shared<kit::View>(frame);
  bar->setBackgroundPattern(kit::imageNamed("navigationBg.png"));
  // As wide as its picture and as far from the edge as a navigation bar's back button, so that the
  // picture's "返回" shows whole; as high as the bar, to be easy to hit.
  const kit::Image picture = kit::imageNamed("leftNavbar.png");
  const double backWidth = kit::imageSize(picture).width;
  auto back = std::make_shared<kit::Button>(kit::Rect{kBackMargin, 0, backWidth, frame.height()});
  back->setImage(picture);
  back->setImage(kit::imageNamed("leftNavbar_over.png"), kit::ControlState::Highlighted);
  // The button keeps the action for as long as it lives, so the action is moved into the handler
  // instead of being referred to; target decides whether it may still run.
  back->addAction(kit::ControlEvent::TouchUpInside, target, [action = std::move(action)](kit::Control&) { action(); });
  bar->addSubview(back);
  const double titleInset = kBackMargin + backWidth;
  // The inset is taken off both sides, though only the left has a button, so that the title
  // centres on the bar. With a picture 50 wide on a bar of 320, the inset is 55 and the label 210
  // wide, its middle at 160.
  auto label = std::make_shared<kit::Label>(kit::Rect{titleInset, 0, frame.width() - 2 * titleInset, frame.height()});
  label->setText(title);
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setFont(kit::Font::system(20));
  label->setTextColor(kit::Color::rgb(251, 112, 19));
  label->setBackgroundColor(kit::Color::clear());
  bar->addSubview(label);
  return bar;
}

// The views are added to whatever the scroller already holds, and their width is that of the view
// at this moment, so call it once the view has its size.
void PrepareShowViewController::showPrepareToView(const std::vector<std::string>& prepares) {
  kit::ScrollView& scroller = scrollView();
  const double width = view().bounds().width();
  const double hairline = ScreenModes::isSmallHighDensityPhone() ? 0.5 : 1;
  auto line = std::make_shared<kit::View>(kit::Rect{0, kBarHeight - hairline, width, hairline});
  line->setBackgroundColor(kit::Color::rgb(228, 223, 215));
  scroller.addSubview(line);

  // Rounded up, so an odd last ingredient gets a row of its own: 5 ingredients make 3 rows, none
  // make 0.
  const std::size_t rows = (prepares.size() + 1) / 2;
  for (std::size_t r = 0; r < rows; ++r) {
    auto row = std::make_shared<CookbookDetailPrepareView>(
        kit::Rect{0, kBarHeight + kRowHeight * static_cast<double>(r), width, kRowHeight});
    row->setMarginWidth(15);
    row->setFont(kit::Font::system(15));
    row->setPrepareToPreviousView(prepares[2 * r]);
    // With 5 ingredients the last row has r = 2, and index 5 would be past the end; its second
    // half is left unset.
    if (2 * r + 1 < prepares.size()) row->setPrepareToFollowingView(prepares[2 * r + 1]);
    scroller.addSubview(row);
  }
  addBar("材料");
  const double bottom = kBarHeight + kRowHeight * static_cast<double>(rows);
  // The content size is set only when the rows come within 10 points of the frame's bottom. In a
  // frame 480 high, rows ending at 475 give a content height of 485.
  if (bottom > scroller.frame().height() - 10) scroller.setContentSize({width, bottom + 10});
}

void PrepareShowViewController::goBack() {
  if (kit::NavigationController* nav = navigationController()) nav->popViewController(true);
}
