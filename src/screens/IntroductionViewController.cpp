/*
 * Lays out the About page in code from one page size, which differs between phone and tablet.
 * loadView creates the views and hands over the root; viewDidLoad then fills in the version, the
 * final colours, the scrolled size and the navigation items, so it relies on the labels made
 * before. The link shows a shortened address, but a tap opens the full one from the same setting.
 */
#include "screens/IntroductionViewController.h"

#include "net/NetSettings.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/TabBarController.h"
#include "ui/MyBarButtonItem.h"
#include "ui/LinkOpening.h"

#ifndef LUMORA_BUNDLE_VERSION
// Used when the build defines no version; versionText then gives "v0 ".
#define LUMORA_BUNDLE_VERSION "0"
#endif

namespace {

// The page's size: the phone's screen, or the tablet's settings panel.
const kit::Size kPhoneContent{320, 417};
const kit::Size kTabletContent{540, 507};
// The strip covers the page's last 60 points: it starts at 357 on the phone and 447 on the tablet.
constexpr double kStripHeight = 60;

std::shared_ptr<kit::Label> label(const kit::Rect& frame, const std::string& text, double size,
                                  const kit::Color& colour) {
  auto l = std::make_shared<kit::Label>(frame);
  l->setText(text);
  l->setFont(kit::Font::system(size));
  l->setTextColor(colour);
  l->setTextAlignment(kit::TextAlignment::Center);
  // Zero means no limit on lines, which the three-line text in the middle needs.
  l->setNumberOfLines(0);
  return l;
}

// The site's address without its scheme, as the link shows it.
std::string shownAddress(std::string url) {
  // The 3 is the length of "://": found at index 5, it makes the first 8 characters go. An address
  // without a scheme is left whole.
  if (const auto scheme = url.find("://"); scheme != std::string::npos) url.erase(0, scheme + 3);
  // One closing slash goes, and the empty check comes first because back() on an empty string is
  // undefined.
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

IntroductionViewController::IntroductionViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {}

std::string IntroductionViewController::versionText() { return std::string("v") + LUMORA_BUNDLE_VERSION + " "; }

kit::Size IntroductionViewController::contentSize() { return kit::Device::isTablet() ? kTabletContent : kPhoneContent; }

void IntroductionViewController::loadView() {
  const kit::Size page = contentSize();
  const double w = page.width;
  // The phone's column, centred across the page and in the room above the bottom strip.
  const double x = (w - kPhoneContent.width) / 2;
  // The tablet gives x = 110 and y = 45, the phone 0 for both, so the offsets added below are
  // phone coordinates.
  const double y = (page.height - kPhoneContent.height) / 2;
  // One point shorter than the page: on the phone the root starts at 416 against a scrolled height
  // of 417.
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, w, page.height - 1});
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  scrollView_ = std::make_shared<kit::ScrollView>(root->bounds());
  scrollView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  root->addSubview(scrollView_);

  auto logo = std::make_shared<kit::ImageView>(kit::Rect{x + 125, y + 40, 70, 70});
  logo->setImage(kit::imageNamed("Icon@2x.png"));  // the app's own icon, drawn down to the frame
  scrollView_->addSubview(logo);
  scrollView_->addSubview(label({0, y + 118, w, 30}, "Lumora 爱心菜谱", 20, kit::Color::grey(0.25)));
  // Left empty here; viewDidLoad sets its text and replaces the black.
  verLabel_ = label({0, y + 148, w, 24}, "", 15, kit::Color::black());
  centerLabel_ = label({x + 30, y + 184, 260, 80}, "每天为你推荐好菜谱，\n摇一摇换一批，\n收藏菜谱，一键生成购物单。",
                       14, kit::Color::black());
  cookLink_ = std::make_shared<kit::Button>(kit::Rect{x + 60, y + 276, 200, 30});
  cookLink_->setTitle(shownAddress(net::settings::makerWebSite.string()));
  cookLink_->setTitleColor(kit::Color::rgb(214, 101, 118));
  cookLink_->titleLabel().setFont(kit::Font::system(15));
  cookLink_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { visitVanuAction(); });
  const double strip = page.height - kStripHeight;
  // No picture is set, so the strip shows as a plain colour band; its two lines of text end at 53
  // of its 60 points.
  bottomImageView_ = std::make_shared<kit::ImageView>(kit::Rect{0, strip, w, kStripHeight});
  bottomImageView_->setBackgroundColor(kit::Color::rgb(200, 120, 70));
  bottomLabel_ = label({0, strip + 5, w, 24}, "Lumora 厨房出品", 13, kit::Color::white());
  bottomLabel2_ = label({0, strip + 29, w, 24}, "Copyright © Lumora. All rights reserved.", 11, kit::Color::white());
  // The order matters: the strip goes in before its two labels, or it would cover them. The list's
  // type is spelled out because the elements are pointers to different view classes.
  for (const auto& v : std::initializer_list<std::shared_ptr<kit::View>>{verLabel_, centerLabel_, cookLink_,
                                                                         bottomImageView_, bottomLabel_, bottomLabel2_})
    scrollView_->addSubview(v);
  setView(root);
}

void IntroductionViewController::viewDidLoad() {
  view().setBackgroundColor(kit::Color::grey(250 / 255.0));
  setTitle("关于");
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("关于")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  // Inside a tab bar controller the title is also put on that controller's own navigation item. It
  // reads title(), so setTitle must come first.
  if (auto* tabs = dynamic_cast<kit::TabBarController*>(parentViewController()))
    tabs->navigationItem().setTitleView(MyBarButtonItem::titleView(title()));
  verLabel_->setText(versionText());
  scrollView_->setContentSize(contentSize());
  // Clear, so that the root's light grey shows through.
  scrollView_->setBackgroundColor(kit::Color::clear());
  verLabel_->setTextColor(kit::Color::rgb(214, 101, 118));
  centerLabel_->setTextColor(kit::Color::rgb(128, 131, 128));
  bottomLabel_->setTextColor(kit::Color::rgb(255, 253, 255));
  bottomLabel2_->setTextColor(kit::Color::rgb(255, 253, 255));
}

// Passes the whole setting, scheme included, not the shortened text on the button.
void IntroductionViewController::visitVanuAction() { ui::openLinkOrSay(net::settings::makerWebSite.string()); }

void IntroductionViewController::goBack() {
  // Does nothing when the screen is not in a navigation controller.
  if (auto* nav = navigationController()) nav->popViewController(true);
}
