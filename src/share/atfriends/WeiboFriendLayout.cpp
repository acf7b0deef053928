// The mention picker's two layouts (phone and tablet) and the looks of its tabs.

#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "share/atfriends/WeiboFriendViewCtl.h"
#include "ui/RetryView.h"

namespace {

const kit::Color kChosen = kit::Color::rgb(212, 67, 85);
const kit::Color kOther = kit::Color::rgb(116, 116, 116);
const kit::Color kListGrey = kit::Color::rgb(250, 250, 250);
// These tags let a marker bar be found again among its button's subviews. The two sub-tabs use
// different ones.
constexpr int kRecentBarTag = 1000;
constexpr int kFollowedBarTag = 2000;
// The position is the network index: tab i shows title i and calls seg_ctrl_change(i), so this
// order must match idx_partner_name_.
const char* const kTabTitles[] = {"VANU", "新浪", "腾讯", "人人"};

// The numbers in which the two devices differ; buildTabs is shared and takes them from here.
// Positions are in the coordinates of the screen's view.
struct Layout {
  kit::Rect tabBackground;
  const char* tabBackgroundImage;
  double tabX[4], tabY, tabWidth, tabHeight, tabFont;
  kit::Rect recent, followed;
  double subFont;
  kit::Rect divider, table;
  double markerWidth;  // 0: the whole button
};

// On a 320 by 480 frame the tab background is 300 wide and the table 320 by 344 (480 - 44 - 92).
// The sub-tabs start at 67 and are 25 high, so they end at 92, where the table begins; the divider
// covers their last point.
Layout phoneLayout(double width, double height) {
  return {{10, 20, width - 20, 35},
          "weibo_at_bg.png",
          {22, 114, 206, 298},
          20,
          92,
          34,
          13,
          {0, 67, 160, 25},
          {160, 67, 160, 25},
          15,
          {0, 91, width, 1},
          {0, 92, width, height - 44 - 92},
          0};
}

// Fixed numbers for a list 540 wide, whatever the frame. The two sub-tabs of 270 fill that width
// and end at 72 + 35 = 107, where the table begins.
Layout padLayout() {
  return {{14, 20, 512, 42},
          "weibo_at_bg_ipad.png",
          {36, 192, 348, 504},
          20,
          156,
          42,
          16,
          {0, 72, 270, 35},
          {270, 72, 270, 35},
          18,
          {0, 106, 540, 1},
          {0, 107, 540, 399},
          192};
}

// Removes the first subview of the button with that tag.
void removeSubviewFromBtn(kit::Button& button, int tag) {
  // Returning straight after the removal also keeps the loop from stepping on through a list that
  // the removal may have changed.
  for (const auto& sub : button.subviews())
    if (sub->tag() == tag) return sub->removeFromSuperview();
}

}  // namespace

void WeiboFriendViewCtl::loadView() {
  ViewController::loadView();
  const kit::Rect frame = kit::Application::currentFrame();
  kit::log(kit::LogLevel::Debug, "screen size:%f %f", frame.width(), frame.height());
  if (isPad())
    viewForPad();
  else
    viewForPhone();
}

void WeiboFriendViewCtl::viewForPhone() { buildTabs(false); }
void WeiboFriendViewCtl::viewForPad() { buildTabs(true); }

// Builds the views of both layouts. The order of addSubview is the stacking order: the background
// goes in before the tabs, and the retry view last, over the table. The colours of the chosen tab
// and the marker bar are not set here; viewWillAppear does that once it knows the network.
void WeiboFriendViewCtl::buildTabs(bool pad) {
  const kit::Rect frame = kit::Application::currentFrame();
  const Layout layout = pad ? padLayout() : phoneLayout(frame.width(), frame.height());
  view().setBackgroundColor(kListGrey);

  auto background = std::make_shared<kit::ImageView>(layout.tabBackground);
  background->setImage(kit::imageNamed(layout.tabBackgroundImage));
  background->setBackgroundColor(kit::Color::clear());
  view().addSubview(background);
  for (int i = 0; i < 4; ++i) {
    auto tab = std::make_shared<kit::Button>(kit::Rect{layout.tabX[i], layout.tabY, layout.tabWidth, layout.tabHeight});
    tab->setTag(i);
    tab->setTitle(kTabTitles[i]);
    tab->titleLabel().setFont(kit::Font::system(layout.tabFont));
    // The index is captured by value because the tap comes long after the loop has ended.
    tab->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this, i](kit::Control&) { seg_ctrl_change(i); });
    view().addSubview(tab);
    tabs_[static_cast<std::size_t>(i)] = tab;
  }
  // The builder captures by reference, which is fine while buildTabs runs; the tap handler
  // outlives it and therefore copies the recent flag.
  auto subTab = [&](const kit::Rect& r, const char* title, int tag, bool recent) {
    auto button = std::make_shared<kit::Button>(r);
    button->setTag(tag);
    button->setTitle(title);
    button->setTitleColor(kit::Color::black());
    button->titleLabel().setFont(kit::Font::system(layout.subFont));
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                      [this, recent](kit::Control&) { seg_ctrl_select_change(recent); });
    view().addSubview(button);
    return button;
  };
  seg_ctl_selectedFriend_ = subTab(layout.recent, "最近@的人", kRecentTabTag, true);
  seg_ctl_selectedFriend_->setSelected(true);
  seg_ctl_allFriend_ = subTab(layout.followed, "关注的人", kFollowedTabTag, false);
  auto divider = std::make_shared<kit::View>(layout.divider);
  divider->setBackgroundColor(kit::Color::rgb(208, 208, 208));
  view().addSubview(divider);

  friend_tbl_ = std::make_shared<kit::TableView>(layout.table, kit::TableViewStyle::Plain);
  friend_tbl_->setBackgroundColor(kListGrey);
  friend_tbl_->setSeparatorStyleNone(true);
  friend_tbl_->setDelegate(this);
  friend_tbl_->setDataSource(this);
  const kit::Rect bounds = friend_tbl_->bounds();
  // Sits directly above the first row: for a table 344 high it starts at y = -344, out of sight
  // until the list is pulled down.
  refreshHeaderView_ =
      std::make_shared<kit::RefreshTableHeaderView>(kit::Rect{0, -bounds.height(), bounds.width(), bounds.height()});
  friend_tbl_->addSubview(refreshHeaderView_);
  refreshHeaderView_->refreshLastUpdatedDate();
  view().addSubview(friend_tbl_);
  // Over the list, in its place, when a fetch failed: a tap asks again.
  retryView_ = ui::makeRetryView(layout.table, kListGrey, kLoadFailedText, lifeGuard(), [this] {
    if (!freshing_) getFriends(default_idx_);
  });
  view().addSubview(retryView_);
  // Kept because seg_ctrl_select_setimg draws the bar again on later switches, when the layout is
  // gone.
  markerWidth_ = layout.markerWidth;
}

// Colours the title of the given tab and greys the others. Images are emptied, so the colour alone
// tells the choice. Tabs not built yet are skipped.
void WeiboFriendViewCtl::seg_ctrl_setimg_i(int index) {
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (!tabs_[i]) continue;
    tabs_[i]->setImage(kit::Image());
    tabs_[i]->setBackgroundImage(kit::Image());
    tabs_[i]->setTitleColor(static_cast<int>(i) == index ? kChosen : kOther);
  }
}

// Shows which of the two lists the current network is in. Both old bars come off before one is
// added; otherwise repeated switches would pile bars up on a button. The mode is kept per network,
// so this has to run after a change of network too.
void WeiboFriendViewCtl::seg_ctrl_select_setimg() {
  if (!seg_ctl_selectedFriend_ || !seg_ctl_allFriend_) return;
  auto marker = [this](kit::Button& button, int tag) {
    const kit::Rect b = button.bounds();
    const double width = markerWidth_ > 0 ? markerWidth_ : b.width();
    // On the tablet a button of 270 by 35 gets a bar 192 wide at x = 39, y = 32. On the phone the
    // width is 0 in the layout, so a button 160 wide gets a bar of 160 at x = 0.
    auto bar = std::make_shared<kit::View>(kit::Rect{(b.width() - width) / 2, b.height() - 3, width, 1});
    bar->setBackgroundColor(kChosen);
    bar->setTag(tag);
    button.addSubview(bar);
  };
  kit::Button& recent = *seg_ctl_selectedFriend_;
  kit::Button& followed = *seg_ctl_allFriend_;
  removeSubviewFromBtn(followed, kFollowedBarTag);
  removeSubviewFromBtn(recent, kRecentBarTag);
  const bool showFollowed = !isRecentMode();
  marker(showFollowed ? followed : recent, showFollowed ? kFollowedBarTag : kRecentBarTag);
  followed.setTitleColor(showFollowed ? kChosen : kit::Color::grey(0.6));
  recent.setTitleColor(showFollowed ? kit::Color::grey(0.6) : kChosen);
  followed.setSelected(showFollowed);
  recent.setSelected(!showFollowed);
}
