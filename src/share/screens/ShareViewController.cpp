#include "share/screens/ShareViewController.h"

#include <optional>

#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/EventLoop.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Window.h"
#include "net/NetworkUnit.h"
#include "net/VanuUtils.h"
#include "share/AccountsJudgedAgain.h"
#include "share/ShareAccountSave.h"
#include "share/ShareInfoDao.h"
#include "share/UnreadableAccounts.h"
#include "share/VanuSignIn.h"
#include "share/send/ShareAccountChanges.h"
#include "ui/CommunitySignIn.h"
#include "ui/MyBarButtonItem.h"
#include "ui/TableScreenRoot.h"

namespace {

struct AccountRow {
  const char* name;
  const char* boundIcon;
  const char* unboundIcon;
};
constexpr AccountRow kRows[4] = {{"VANU", "vanu_yes.png", "vanu_no.png"},
                                 {"新浪微博", "sharesina_yes.png", "sharesina_no.png"},
                                 {"腾讯微博", "qq_yes.png", "qq_no.png"},
                                 {"QQ空间", "qzone_yes.png", "qzone_no.png"}};

// The frames of a cell's parts in a table `w` wide, phone or tablet.
struct CellFrames {
  kit::Rect icon, name, state, mark;
  double font;
};
CellFrames cellFrames(double w) {
  if (kit::Device::isTablet())
    return {{10, 16, 28, 28}, {62, 17.5, 150, 25}, {w - 100, 17.5, 77, 25}, {w - 41, 16, 28, 28}, 16};
  return {{10, 9.5, 25, 25}, {47, 9.5, 150, 25}, {w - 78, 9.5, 77, 25}, {w - 26, 14, 16, 16}, 14};
}

// The record behind each row, as every accounts screen reads it.
constexpr int kRecordOfRow[4] = {ShareViewController::kVanu, ShareViewController::kSina, ShareViewController::kTencent,
                                 ShareViewController::kQZone};

bool offline() { return NetworkUnit::sharedInstance().isNetworkDisable(); }

// The partner account of a row, if it is one.
std::optional<PartnerAccount> partnerOfRow(int row) {
  switch (row) {
    case ShareViewController::kSinaRow:
      return PartnerAccount::Sina;
    case ShareViewController::kTencentRow:
      return PartnerAccount::TencentWeibo;
    case ShareViewController::kQZoneRow:
      return PartnerAccount::QZone;
    default:
      return std::nullopt;
  }
}

bool loggingIn(int row) {
  const auto account = partnerOfRow(row);
  return account && PartnerAccounts::loggingIn(*account);
}

}  // namespace

ShareViewController::ShareViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {
  items_ = {"VANU微博", "新浪微博", "腾讯微博", "QQ空间"};
  shareInfo_ = ShareInfoDao().autoLoadAllShareInfoItems();
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("分享设置")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), share::kVanuSignedInNotification,
                                                       [this](const kit::Notification&) { communitySignedIn(); });
  // A partner log-in starts, or ends with its record stored (this screen's or one started before).
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), PartnerAccounts::kLogInChangedNotification,
                                                       [this](const kit::Notification&) { reloadAccounts(); });
  // The accounts' database opened again at a retry, after the user mended it.
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), share::kAccountsReadAgainNotification,
                                                       [this](const kit::Notification&) { reloadAccounts(); });
}

ShareViewController::~ShareViewController() {
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

void ShareViewController::loadView() { setView(makeTableScreenRoot({320, 416}, tableView_)); }

void ShareViewController::viewDidLoad() {
  const kit::Color grey = kit::Color::grey(250 / 255.0);
  view().setBackgroundColor(grey);
  tableView_->setBackgroundColor(grey);
  tableView_->setSeparatorStyleNone(true);
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  share::tellUnreadableAccounts();
}

void ShareViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---- rows --------------------------------------------------------------------------------------------

bool ShareViewController::rowIsBound(int row) const {
  return shareInfo_.at(static_cast<std::size_t>(kRecordOfRow[row])).on;
}

double ShareViewController::heightForRow(kit::TableView&, kit::IndexPath) { return kit::Device::isTablet() ? 60 : 44; }

std::shared_ptr<kit::TableViewCell> ShareViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    const double w = table.frame().width();
    kit::log(kit::LogLevel::Debug, "table wide : %f", w);
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "Cell");
    cell->setBackgroundColor(kit::Color::clear());
    const CellFrames f = cellFrames(w);
    auto icon = std::make_shared<kit::ImageView>(f.icon);
    icon->setTag(1);
    cell->contentView().addSubview(icon);
    auto name = std::make_shared<kit::Label>(f.name);
    name->setTag(2);
    name->setFont(kit::Font::system(f.font));
    name->setTextColor(kit::Color::grey(0.2));
    name->setNumberOfLines(1);
    name->setBackgroundColor(kit::Color::clear());
    cell->contentView().addSubview(name);
    auto state = std::make_shared<kit::Label>(f.state);
    state->setTag(3);
    state->setFont(kit::Font::system(f.font));
    state->setBackgroundColor(kit::Color::clear());
    cell->contentView().addSubview(state);
    auto mark = std::make_shared<kit::ImageView>(f.mark);
    mark->setTag(4);
    cell->contentView().addSubview(mark);
    if (kit::Device::isTablet()) {
      auto selected = std::make_shared<kit::View>(kit::Rect{0, 0, w, 60});
      selected->setBackgroundPattern(kit::imageNamed("item_seprate_over.png"));
      cell->setSelectedBackgroundView(selected);
    } else {
      auto divider = std::make_shared<kit::ImageView>(kit::Rect{11, 43, 298, 1});
      divider->setImage(kit::imageNamed("list_bottom.png"));
      cell->contentView().addSubview(divider);
      auto selected = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 43});
      selected->setBackgroundColor(kit::Color::grey(240 / 255.0));
      cell->setSelectedBackgroundView(selected);
    }
  }
  fillCell(*cell, ip.row);
  return cell;
}

void ShareViewController::fillCell(kit::TableViewCell& cell, int row) {
  if (row < 0 || row >= 4) return;
  const AccountRow& account = kRows[row];
  const bool bound = rowIsBound(row);
  const bool underway = !bound && loggingIn(row);
  if (auto* icon = dynamic_cast<kit::ImageView*>(cell.contentView().viewWithTag(1)))
    icon->setImage(kit::imageNamed(bound ? account.boundIcon : account.unboundIcon));
  if (auto* name = dynamic_cast<kit::Label*>(cell.contentView().viewWithTag(2))) name->setText(account.name);
  if (auto* state = dynamic_cast<kit::Label*>(cell.contentView().viewWithTag(3))) {
    state->setText(bound ? "已绑定" : underway ? PartnerAccounts::kLoggingInState : "未绑定");
    state->setTextColor(kit::Color::grey((bound ? 85 : 197) / 255.0));
  }
  if (auto* mark = dynamic_cast<kit::ImageView*>(cell.contentView().viewWithTag(4)))
    mark->setImage(kit::imageNamed(bound ? "bing_yes.png" : "arrow_right.png"));
}

// ---- selection ---------------------------------------------------------------------------------------

void ShareViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  table.deselectRow(ip, true);
  const int row = ip.row;
  if (row < 0 || row >= 4) return;
  // A second log-in would open a second page: the user may only stop waiting for the one under way.
  if (!rowIsBound(row) && loggingIn(row)) return PartnerAccounts::askToStopWaiting(*partnerOfRow(row));
  if (rowIsBound(row)) {
    if (row == kVanuRow) return askToUnbind(kVanuTag);
    if (row == kSinaRow) return cancelSina();
    if (row == kTencentRow) return cancelQq();
    return cancelQQZone();
  }
  if (offline()) return kit::AlertView::make(kNoNetworkTitle, "", nullptr, "确定")->show();
  // Without a community account the user may log in or sign up first; with one that cannot share,
  // the log-in binds it again.
  if (row == kVanuRow) {
    if (!ui::showCommunitySignInSheet(*this, [this] { vanuLogin(); })) vanuLogin();
    return;
  }
  if (row == kSinaRow) return sinaLogin();
  if (row == kTencentRow) return qqLogin();
  if (row == kQZoneRow) return qzoneLogin();
}

void ShareViewController::askToUnbind(int tag) {
  auto alert = kit::AlertView::make(kUnbindQuestion, "", this, "取消", {"确定"});
  alert->setTag(tag);
  alert->show();
}

void ShareViewController::cancelSina() { askToUnbind(kSinaTag); }
void ShareViewController::cancelQq() { askToUnbind(kTencentTag); }
void ShareViewController::cancelQQZone() { askToUnbind(kQZoneTag); }

bool ShareViewController::storeRecord(int index, ShareInfo record) {
  // A record the store refused is not shown: the row keeps saying what is stored.
  if (!share::saveAccount(record)) return false;
  shareInfo_.at(static_cast<std::size_t>(index)) = std::move(record);
  if (tableView_) tableView_->reloadData();
  return true;
}

void ShareViewController::communitySignedIn() {
  // A sign-in made elsewhere (the sign-up screen presented over this one) stored the record.
  reloadAccounts();
}

void ShareViewController::reloadAccounts() {
  shareInfo_ = ShareInfoDao().autoLoadAllShareInfoItems();
  if (tableView_) tableView_->reloadData();
}

// ---- log-ins -----------------------------------------------------------------------------------------

void ShareViewController::vanuLogin() {
  kit::Window* window = view().window();
  if (!window) window = kit::Window::keyWindow();
  if (!window) return;
  composer_ = BlogQuickSendViewController::create(BlogQuickSendViewController::kVanuLogIn, "", this);
  composer_->showOver(*window);
}

void ShareViewController::removeBlogQuickSendView(BlogQuickSendViewController& composer) {
  composer.setDelegate(nullptr);
  composer.removeView();
  // Let go on the next turn of the loop: the composer is still running the call that asked.
  if (&composer == composer_.get()) kit::runOnMain(lifeGuard(), [held = std::move(composer_)] {});
  if (tableView_) tableView_->reloadData();
}

// Each partner log-in stores its own ending (PartnerAccounts::logIn), and the rows read it again
// when it is told; what reaches this screen besides is logged, and a failure told.
void ShareViewController::sinaLogin() {
  PartnerAccounts::logIn(PartnerAccount::Sina, *this,
                         {.succeeded = [this](const PartnerSession& s, const ShareInfo&) { sinaweiboDidLogIn(s); },
                          .failed = [this](const PartnerLogInFailure& f) { sinaweiboLogInDidFail(f); },
                          .expired = [this](const ShareInfo&) { sinaweiboAccessTokenInvalidOrExpired(); }});
}

void ShareViewController::sinaweiboDidLogIn(const PartnerSession& session) {
  // The log line names the user only: tokens never reach a log.
  kit::log(kit::LogLevel::Info, "sinaweiboDidLogIn userID = %s", session.userId.c_str());
}

void ShareViewController::sinaweiboLogInDidFail(const PartnerLogInFailure& failure) {
  kit::logText(kit::LogLevel::Info, "sinaweibo logInDidFailWithError");
  PartnerAccounts::tellLogInFailure(failure);
}

void ShareViewController::sinaweiboAccessTokenInvalidOrExpired() {
  kit::logText(kit::LogLevel::Info, "sinaweiboAccessTokenInvalidOrExpired");
}

void ShareViewController::qqLogin() {
  PartnerAccounts::logIn(PartnerAccount::TencentWeibo, *this,
                         {.succeeded = [this](const PartnerSession&, const ShareInfo&) { successLogin(); },
                          .failed = [this](const PartnerLogInFailure& f) { failureLogin(f); }});
}

void ShareViewController::successLogin() { kit::logText(kit::LogLevel::Info, "successLogin "); }

void ShareViewController::failureLogin(const PartnerLogInFailure& failure) {
  kit::logText(kit::LogLevel::Info, "failureLogin ");
  PartnerAccounts::tellLogInFailure(failure);
}

void ShareViewController::qzoneLogin() {
  // A cancelled or failed QQ log-in leaves the row unbound; a failure is told.
  PartnerAccounts::logIn(PartnerAccount::QZone, *this,
                         {.succeeded = [this](const PartnerSession& s, const ShareInfo&) { tencentDidLogin(s); }});
}

void ShareViewController::tencentDidLogin(const PartnerSession& session) {
  kit::log(kit::LogLevel::Info, "received didLoad: %s， %s", session.localAppId.c_str(), session.openId.c_str());
}

// ---- unbinding ---------------------------------------------------------------------------------------

void ShareViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (buttonIndex != alert.firstOtherButtonIndex()) return;
  // An accounts' database mended since it refused is read again first.
  share::afterAccountsJudged(lifeGuard(), [this, tag = alert.tag()] { unbind(tag); });
}

void ShareViewController::unbind(int tag) {
  // Each unbinding stores the row first: a row the store refuses is told and leaves the binding
  // whole; a Tencent client that kept its token leaves the row bound.
  const auto storeAt = [this](int index) {
    return [this, index](ShareInfo record) { return storeRecord(index, std::move(record)); };
  };
  switch (tag) {
    case kVanuTag:
      (void)share::accounts::unbindVanu(storeAt(kVanu));
      return;
    case kSinaTag:
      (void)share::accounts::unbindSina(storeAt(kSina));
      return;
    case kTencentTag:
      (void)share::accounts::unbindTencent(storeAt(kTencent));
      return;
    case kQZoneTag:
      (void)share::accounts::unbindQZone(storeAt(kQZone));
      return;
    default:
      return;
  }
}
