/*
 * Fills a settings table from a list of row titles and uses those same titles to choose both the
 * cell built and the action run on a tap. The download switch reads and writes one stored
 * preference, so the table can be rebuilt from the defaults at any time. Clearing the cache passes
 * through a chain: a tagged alert asks, a progress panel goes up, a worker empties the disk cache,
 * and a short timer later the panel turns into the success text. Notifications and logout refresh
 * the screen by reloading the whole table.
 */
#include "screens/MoreViewController.h"

#include <chrono>

#include "kit/Background.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/Settings.h"
#include "kit/Timer.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "net/NetSettings.h"
#include "net/VanuUtils.h"
#include "screens/IntroductionViewController.h"
#include "store/DiskCache.h"
#include "ui/MyBarButtonItem.h"
#include "ui/TableScreenRoot.h"
#include "ui/LinkOpening.h"

namespace {

// Time the progress panel stays up after the worker has finished, before the success text replaces
// it.
constexpr std::chrono::milliseconds kSuccessDelay{700};
// Tags find subviews again in reused cells, so they must differ within one cell: the switch cell
// holds this label as 100 and its switch as kSwitchTag, 101.
constexpr int kRowLabelTag = 100;
constexpr int kLinkLabelTag = 1000;
const kit::Color kRowText = kit::Color::grey(0.2);

// At 43 points high in a 44 point row, the highlight stops just above the divider, which starts at
// y 43.
std::shared_ptr<kit::View> selectedBackground() {
  auto v = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 43});
  v->setBackgroundColor(kit::Color::grey(240 / 255.0));
  return v;
}

// Takes the last point of a 44 point row (43 + 1) and leaves 11 points free on either side of a
// 320 wide one (11 + 298 = 309).
std::shared_ptr<kit::ImageView> divider() {
  auto line = std::make_shared<kit::ImageView>(kit::Rect{11, 43, 298, 1});
  line->setImage(kit::imageNamed("list_bottom.png"));
  return line;
}

std::shared_ptr<kit::Label> rowLabel(const kit::Rect& frame, int tag) {
  auto label = std::make_shared<kit::Label>(frame);
  label->setFont(kit::Font::system(17));
  label->setTextColor(kRowText);
  label->setBackgroundColor(kit::Color::clear());
  label->setTag(tag);
  return label;
}

}  // namespace

MoreViewController::MoreViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("更多")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  // The order here is the order on screen. Cells and taps go by the text, not the index, so rows
  // can be moved freely, but a new title needs its own branch in didSelectRow or tapping it does
  // nothing.
  items_ = {kDownloadRow, kShareRow, kClearCacheRow, kRateRow, kAboutRow};
  auto& center = kit::NotificationCenter::defaultCenter();
  center.addObserver(lifeGuard(), "updateUserIcon", [this](const kit::Notification&) { refreshUserIcon(); });
  center.addObserver(lifeGuard(), "noticeNumChange", [this](const kit::Notification&) { refreshMsgLabelInfo(); });
}

MoreViewController::~MoreViewController() = default;

// makeTableScreenRoot also fills in tableView_, which viewDidLoad then uses without a null check.
void MoreViewController::loadView() { setView(makeTableScreenRoot({320, 416}, tableView_)); }

void MoreViewController::viewDidLoad() {
  view().setBackgroundColor(kit::Color::grey(250 / 255.0));
  // The table's own separators are off because each cell brings its own divider picture.
  tableView_->setSeparatorStyleNone(true);
  tableView_->setSeparatorColor(kit::Color::clear());
  tableView_->setBackgroundColor(kit::Color::clear());
  tableView_->setRowHeight(kRowHeight);
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
}

bool MoreViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  return o == kit::Orientation::Portrait;
}

void MoreViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

std::string MoreViewController::reviewUrl() {
  // The path starts with a slash, so the configured site must not end in one.
  return net::settings::reviewSite.string() +
         "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" +
         net::settings::storeId.string();
}

// ---- table ------------------------------------------------------------------------------------------

int MoreViewController::numberOfRows(kit::TableView&, int) { return static_cast<int>(items_.size()); }

std::shared_ptr<kit::TableViewCell> MoreViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  // The row is not range-checked here: it relies on numberOfRows returning the size of items_.
  const std::string& text = items_[static_cast<std::size_t>(ip.row)];
  return text == kDownloadRow ? switchCell(table) : linkCell(table, text);
}

std::shared_ptr<kit::TableViewCell> MoreViewController::switchCell(kit::TableView& table) {
  // The switch row has its own reuse identifier, so its cell is never handed to linkCell, whose
  // cells have no switch.
  auto cell = table.dequeueReusableCell("DetailCellIdentity");
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "DetailCellIdentity");
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    auto label = rowLabel({10, 0, 200, 45}, kRowLabelTag);
    label->setText(kDownloadRow);
    cell->contentView().addSubview(label);
    // The switch sits 10 points from the right edge: in a 320 wide table it runs from x 250 to
    // 310.
    auto sw = std::make_shared<CustomSwitch>(kit::Rect{table.frame().width() - 70, 7, 60, 29});
    sw->awakeFromNib();
    sw->setOnImage(kit::imageNamed("switch_on.png"));
    sw->setOffImage(kit::imageNamed("switch_off.png"));
    sw->setArrange(0);
    sw->setBackgroundColor(kit::Color::clear());
    sw->setTag(kSwitchTag);
    cell->contentView().addSubview(sw);
    cell->contentView().addSubview(divider());
    cell->setSelectedBackgroundView(selectedBackground());
  }
  // Done for new and reused cells alike, so a reload shows the preference as it is stored now.
  if (auto* sw = dynamic_cast<CustomSwitch*>(cell->contentView().viewWithTag(kSwitchTag))) {
    sw->setHidden(false);
    sw->setDelegate(this);
    const unsigned stored = kit::UserDefaults::standard().boolForKey(kDownloadImageWwanKey) ? 1 : 0;
    // The status is set only when it differs, leaving a switch that already shows the stored value
    // untouched.
    if (sw->status() != stored) sw->setStatus(stored);
  }
  return cell;
}

std::shared_ptr<kit::TableViewCell> MoreViewController::linkCell(kit::TableView& table, const std::string& text) {
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "Cell");
    cell->contentView().addSubview(rowLabel({10, 7, 300, 30}, kLinkLabelTag));
    auto arrow = std::make_shared<kit::ImageView>(kit::Rect{294, 14, 16, 16});
    arrow->setImage(kit::imageNamed("arrow_right.png"));
    cell->contentView().addSubview(arrow);
    cell->contentView().addSubview(divider());
    cell->setSelectedBackgroundView(selectedBackground());
  }
  // The link rows share one identifier, so a reused cell may still carry another row's title; the
  // text is set on every call.
  if (auto* label = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(kLinkLabelTag))) label->setText(text);
  return cell;
}

void MoreViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  table.deselectRow(ip, true);
  const std::string& text = items_[static_cast<std::size_t>(ip.row)];
  if (text == kShareRow) {
    // Share settings bind the partner accounts, which this layer cannot reach: opened by name.
    auto* nav = navigationController();
    if (nav && kit::ScreenFactory::has("ShareViewController"))
      nav->pushViewController(kit::ScreenFactory::make("ShareViewController"), true);
  } else if (text == kClearCacheRow) {
    auto alert = kit::AlertView::make(kClearCacheQuestion, "", this, "取消", {"确定"});
    // The tag is how alertViewClickedButton knows which question was answered.
    alert->setTag(kClearCacheAlertTag);
    alert->show();
  } else if (text == kRateRow) {
    ui::openLinkOrSay(reviewUrl());
  } else if (text == kAboutRow) {
    if (auto* nav = navigationController())
      nav->pushViewController(std::make_shared<IntroductionViewController>(), true);
  }
}

void MoreViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  // Only the first button after cancel, here "确定", goes on; any other answer changes nothing.
  if (buttonIndex != alert.firstOtherButtonIndex()) return;
  if (alert.tag() == kClearCacheAlertTag) {
    // The panel goes up first because clearCache only starts the worker; delayToShowSuccess is
    // what ends it.
    kit::ProgressHud::showInView(&view());
    clearCache();
  } else if (alert.tag() == kLogoutAlertTag) {
    vanuLogout();
  }
}

// ---- settings ---------------------------------------------------------------------------------------

void MoreViewController::customSwitchSetStatus(unsigned status) {
  auto& defaults = kit::UserDefaults::standard();
  // This is the key switchCell reads back, so the choice survives the cell being rebuilt.
  defaults.setChoice(kDownloadImageWwanKey, kit::Value(status == CustomSwitch::kOn));
  (void)defaults.synchronize();
}

void MoreViewController::switchDownloadImage(const CustomSwitch& sw) {
  const bool on = sw.status() == CustomSwitch::kOn;
  kit::logText(kit::LogLevel::Info, on ? "write off" : "write on");
  auto& defaults = kit::UserDefaults::standard();
  defaults.setChoice(kDownloadImageWwanKey, kit::Value(on));
  (void)defaults.synchronize();
}

void MoreViewController::clearCache() {
  // The whole disk cache goes on a worker; the screen hears back on the main thread.
  kit::runInBackground(
      lifeGuard(), [](const kit::CancelFlag&) { DiskCache::sharedCache().clearCache(); }, [this] { clearSuccess(); });
}

void MoreViewController::clearSuccess() {
  // Runs once the worker is done; the delay counts from then, not from the tap.
  kit::callAfter(lifeGuard(), kSuccessDelay, [this] { delayToShowSuccess(); });
}

void MoreViewController::delayToShowSuccess() { kit::ProgressHud::dismissWithSuccess(kClearedText); }

void MoreViewController::refreshUserIcon() {
  // The observers are registered in the constructor, so a notification can arrive before loadView
  // has made the table.
  if (tableView_) tableView_->reloadData();
}

void MoreViewController::refreshMsgLabelInfo() {
  if (tableView_) tableView_->reloadData();
}

void MoreViewController::vanuLogout() {
  // The login data goes before the reload, so rows are rebuilt from the logged-out state.
  VanuUtils::clearUserLoginData();
  if (tableView_) tableView_->reloadData();
}

std::string MoreViewController::getUserIconUrl() {
  const std::string uid = VanuUtils::loginId();
  if (uid.empty()) return {};
  const auto user = VanuUtils::loginUserInfo(uid);
  // A login id without a stored user record also gives an empty address, just as no login does.
  return user ? user->userIcon : std::string();
}
