#include "tablet/screens/MoreViewController_iPad.h"

#include "kit/Background.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "net/NetworkUnit.h"
#include "net/VanuUtils.h"
#include "screens/IntroductionViewController.h"
#include "screens/MoreViewController.h"
#include "share/AccountsJudgedAgain.h"
#include "share/ShareAccountSave.h"
#include "share/ShareInfoDao.h"
#include "share/VanuSignIn.h"
#include "share/UnreadableAccounts.h"
#include "share/send/ShareAccountChanges.h"
#include "store/DiskCache.h"
#include "ui/CommunitySignIn.h"
#include "ui/MyBarButtonItem.h"
#include "ui/LinkOpening.h"

namespace {

constexpr const char* kShareCellId = "CellForShare";
constexpr const char* kOtherCellId = "CellForOther";
constexpr double kWidth = 540, kHeight = 550;
const kit::Color kPanelGrey = kit::Color::grey(250 / 255.0);

struct ShareRow {
  const char* name;
  const char* boundIcon;
  const char* unboundIcon;
};
constexpr ShareRow kShareRows[4] = {{"Vanu", "vanu_yes_ipad.png", "vanu_no_ipad.png"},
                                    {"新浪微博", "sharesina_yes_ipad.png", "sharesina_no_ipad.png"},
                                    {"腾讯微博", "qq_yes_ipad.png", "qq_no_ipad.png"},
                                    {"QQ空间", "qzone_yes_ipad.png", "qzone_no_ipad.png"}};

bool offline() { return NetworkUnit::sharedInstance().isNetworkDisable(); }

// The partner account of rows 1 to 3.
constexpr PartnerAccount kRowAccounts[3] = {PartnerAccount::Sina, PartnerAccount::TencentWeibo, PartnerAccount::QZone};

// Whether the row's partner log-in (rows 1 to 3) is under way.
bool loggingIn(int row) { return row >= 1 && row <= 3 && PartnerAccounts::loggingIn(kRowAccounts[row - 1]); }

std::shared_ptr<kit::Label> rowLabel(const kit::Rect& frame, int tag) {
  auto label = std::make_shared<kit::Label>(frame);
  label->setTag(tag);
  label->setFont(kit::Font::system(16));
  label->setTextAlignment(kit::TextAlignment::Left);
  label->setNumberOfLines(1);
  label->setBackgroundColor(kit::Color::clear());
  label->setLineBreakMode(kit::LineBreakMode::WordWrap);
  return label;
}

}  // namespace

MoreViewController_iPad::MoreViewController_iPad() {
  setTitle("更多");
  setTitleView("分享设置");
  items_ = {"Vanu微博", "新浪微博", "腾讯微博", "QQ空间", "清理缓存", "评分", "关于"};
  shareInfo_ = ShareInfoDao().autoLoadAllShareInfoItems();
  navigationItem().setRightBarButtonItem(MyBarButtonItem::create(
      kit::imageNamed("pop_close.png"), kit::imageNamed("pop_close_over.png"), "", {44, 44}, lifeGuard(),
      [this] { close(); }, MyBarButtonItem::kRightButton));
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), share::kVanuSignedInNotification,
                                                       [this](const kit::Notification&) { communitySignedIn(); });
  // A partner log-in starts, or ends with its record stored (this panel's or one started before).
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), PartnerAccounts::kLogInChangedNotification,
                                                       [this](const kit::Notification&) { reloadAccounts(); });
  // The accounts' database opened again at a retry, after the user mended it.
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), share::kAccountsReadAgainNotification,
                                                       [this](const kit::Notification&) { reloadAccounts(); });
}

MoreViewController_iPad::~MoreViewController_iPad() {
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

void MoreViewController_iPad::setTitleView(const std::string& title) {
  navigationItem().setTitleView(MyBarButtonItem::titleView(title));
}

void MoreViewController_iPad::close() {
  if (auto* d = delegate_.get()) d->dismissPopoverView();
}

void MoreViewController_iPad::loadView() {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, kWidth, kHeight});
  root->setBackgroundColor(kPanelGrey);
  tableView_ = std::make_shared<kit::TableView>(root->bounds());
  tableView_->setBackgroundColor(kit::Color::clear());
  tableView_->setSeparatorStyleNone(true);
  auto header = std::make_shared<kit::View>(kit::Rect{0, 0, kWidth, 50});
  header->setBackgroundColor(kPanelGrey);
  auto title = std::make_shared<kit::Label>(kit::Rect{14, 15, kWidth, 30});
  title->setText("分享设置");
  title->setTextAlignment(kit::TextAlignment::Left);
  title->setNumberOfLines(1);
  title->setBackgroundColor(kPanelGrey);
  header->addSubview(title);
  tableView_->setTableHeaderView(header);
  share::tellUnreadableAccounts();
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  root->addSubview(tableView_);
  setView(root);
}

// ---- rows -------------------------------------------------------------------------------------------

bool MoreViewController_iPad::rowIsBound(int row) const {
  // Each row its account as the store reads it, the community's too, as every accounts screen shows it.
  const std::size_t index = static_cast<std::size_t>(row == 0 ? kVanu : row - 1);
  return index < shareInfo_.size() && shareInfo_[index].on;
}

std::shared_ptr<kit::TableViewCell> MoreViewController_iPad::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  const bool share = ip.row < 4;
  const std::string id = share ? kShareCellId : kOtherCellId;
  auto cell = table.dequeueReusableCell(id);
  const double w = table.frame().width();
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, id);
    cell->setBackgroundColor(kit::Color::clear());
    auto separator = std::make_shared<kit::ImageView>(kit::Rect{14, 49, w - 24, 1});
    separator->setImage(kit::imageNamed("list_bottom.png"));
    cell->contentView().addSubview(separator);
    if (share) {
      auto background = std::make_shared<kit::View>(kit::Rect{0, 0, w, 43});
      background->setBackgroundColor(kit::Color::grey(237 / 255.0));
      cell->setBackgroundView(background);
      auto icon = std::make_shared<kit::ImageView>(kit::Rect{14, 11, 28, 28});
      icon->setTag(1);
      cell->contentView().addSubview(icon);
    }
    auto selected = std::make_shared<kit::View>(kit::Rect{0, 0, w, 49});
    selected->setBackgroundColor(kit::Color::grey(240 / 255.0));
    cell->setSelectedBackgroundView(selected);
    auto name = rowLabel({share ? 51.0 : 14.0, 12.5, 150, 25}, 2);
    name->setTextColor(kit::Color::grey(0.2));
    cell->contentView().addSubview(name);
    cell->contentView().addSubview(rowLabel({w - 97, 12.5, 77, 25}, 3));
    auto arrow = std::make_shared<kit::ImageView>(kit::Rect{w - 34, 15, 20, 20});
    arrow->setTag(4);
    arrow->setImage(kit::imageNamed("arrow_right.png"));
    cell->contentView().addSubview(arrow);
  }
  auto* name = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(2));
  auto* state = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3));
  auto* arrow = dynamic_cast<kit::ImageView*>(cell->contentView().viewWithTag(4));
  if (!share) {
    if (name) name->setText(items_[static_cast<std::size_t>(ip.row)]);
    return cell;
  }
  const ShareRow& row = kShareRows[ip.row];
  const bool bound = rowIsBound(ip.row);
  if (name) name->setText(row.name);
  if (auto* icon = dynamic_cast<kit::ImageView*>(cell->contentView().viewWithTag(1)))
    icon->setImage(kit::imageNamed(bound ? row.boundIcon : row.unboundIcon));
  if (state) {
    state->setText(bound ? "已绑定" : loggingIn(ip.row) ? PartnerAccounts::kLoggingInState : "未绑定");
    state->setTextColor(bound ? kit::Color::grey(85 / 255.0) : kit::Color::grey(0.6));
  }
  if (arrow) arrow->setImage(kit::imageNamed(bound ? "bing_yes.png" : "arrow_right.png"));
  return cell;
}

// ---- selection --------------------------------------------------------------------------------------

void MoreViewController_iPad::showNetworkAlert() { kit::AlertView::make(kNoNetworkTitle, "", nullptr, "确定")->show(); }

void MoreViewController_iPad::askToUnbind(int tag) {
  auto alert = kit::AlertView::make(kUnbindQuestion, "", this, "取消", {"确定"});
  alert->setTag(tag);
  alert->show();
}

void MoreViewController_iPad::vanuLogin() {
  // The composer's community log-in covers the list until it is done.
  setTitleView("登录Vanu");
  composer_ = BlogQuickSendViewController::create(BlogQuickSendViewController::kVanuLogIn, "", this);
  addChildViewController(composer_);
  view().addSubview(composer_->viewPtr());
}

void MoreViewController_iPad::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  table.deselectRow(ip, true);
  const int row = ip.row;
  if (row >= 0 && row < 4) {
    static constexpr int kTags[4] = {kVanuTag, kSinaTag, kTencentTag, kQZoneTag};
    if (rowIsBound(row)) return askToUnbind(kTags[row]);
    // A second log-in would open a second page: the user may only stop waiting for the one under way.
    if (loggingIn(row)) return PartnerAccounts::askToStopWaiting(kRowAccounts[row - 1]);
    if (offline()) return showNetworkAlert();
    if (row == 0) {
      // Without a community account the user may log in or sign up first; with one that cannot
      // share, the log-in binds it again.
      if (!ui::showCommunitySignInSheet(*this, [this] { vanuLogin(); })) vanuLogin();
      return;
    }
    if (row == 1) return sinaLogin();
    if (row == 2) return qqLogin();
    return qzoneLogin();
  }
  if (row == 4) {
    auto alert = kit::AlertView::make(kClearQuestion, "", this, "取消", {"确定"});
    alert->setTag(kCacheTag);
    alert->show();
  } else if (row == 5) {
    ui::openLinkOrSay(MoreViewController::reviewUrl());
  } else if (row == 6) {
    if (auto* nav = navigationController())
      nav->pushViewController(std::make_shared<IntroductionViewController>("IntroductionViewController_iPad"), true);
  }
}

void MoreViewController_iPad::removeBlogQuickSendView(BlogQuickSendViewController& composer) {
  setTitleView("分享设置");
  composer.setDelegate(nullptr);
  composer.removeView();
  composer.removeFromParentViewController();
  // The composer is still inside the call that told us: it goes once that call has returned.
  if (composer_.get() == &composer) kit::runOnMain([done = std::move(composer_)] {});
  // A community log-in the composer made is stored with its record; the row reads it anew.
  shareInfo_ = ShareInfoDao().autoLoadAllShareInfoItems();
  tableView_->reloadData();
}

void MoreViewController_iPad::communitySignedIn() {
  // A sign-in made elsewhere (the sign-up screen presented over this one) stored the record.
  reloadAccounts();
}

void MoreViewController_iPad::reloadAccounts() {
  shareInfo_ = ShareInfoDao().autoLoadAllShareInfoItems();
  if (tableView_) tableView_->reloadData();
}

// ---- logging in -------------------------------------------------------------------------------------

bool MoreViewController_iPad::storeRecord(int index, ShareInfo record) {
  if (index < 0 || index >= static_cast<int>(shareInfo_.size())) return false;
  // A record the store refused is not shown: the row keeps saying what is stored.
  if (!share::saveAccount(record)) return false;
  shareInfo_[static_cast<std::size_t>(index)] = std::move(record);
  if (tableView_) tableView_->reloadData();
  return true;
}

// Each partner log-in stores its own ending (PartnerAccounts::logIn), which the rows read again when
// it is told; a failed one is told (logIn's default) and leaves the row unbound.
void MoreViewController_iPad::sinaLogin() { PartnerAccounts::logIn(PartnerAccount::Sina, *this, {}); }

void MoreViewController_iPad::qqLogin() { PartnerAccounts::logIn(PartnerAccount::TencentWeibo, *this, {}); }

void MoreViewController_iPad::qzoneLogin() { PartnerAccounts::logIn(PartnerAccount::QZone, *this, {}); }

// ---- unbinding --------------------------------------------------------------------------------------

void MoreViewController_iPad::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (buttonIndex != alert.firstOtherButtonIndex()) return;
  // An unbinding waits until an accounts' database mended since it refused is read again.
  const auto afterJudged = [this](void (MoreViewController_iPad::*unbind)()) {
    share::afterAccountsJudged(lifeGuard(), [this, unbind] { (this->*unbind)(); });
  };
  switch (alert.tag()) {
    case kVanuTag:
      return afterJudged(&MoreViewController_iPad::unbindVanu);
    case kSinaTag:
      return afterJudged(&MoreViewController_iPad::unbindSina);
    case kTencentTag:
      return afterJudged(&MoreViewController_iPad::unbindTencent);
    case kQZoneTag:
      return afterJudged(&MoreViewController_iPad::unbindQZone);
    case kCacheTag:
      kit::ProgressHud::showInView(&view());
      return clearCache();
    default:
      return;
  }
}

// Each unbinding stores the row first: a row the store refuses is told and leaves the binding whole.
share::accounts::StoreRecord MoreViewController_iPad::storeAt(int index) {
  return [this, index](ShareInfo record) { return storeRecord(index, std::move(record)); };
}

void MoreViewController_iPad::unbindVanu() { (void)share::accounts::unbindVanu(storeAt(kVanu)); }

void MoreViewController_iPad::unbindSina() { (void)share::accounts::unbindSina(storeAt(kSina)); }

// A client that kept its token leaves the row bound.
void MoreViewController_iPad::unbindTencent() { (void)share::accounts::unbindTencent(storeAt(kTencent)); }

void MoreViewController_iPad::unbindQZone() { (void)share::accounts::unbindQZone(storeAt(kQZone)); }

// ---- the cache --------------------------------------------------------------------------------------

void MoreViewController_iPad::clearCache() {
  DiskCache* cache = &DiskCache::sharedCache();
  kit::runInBackground(
      lifeGuard(), [cache](const kit::CancelFlag&) { cache->clearCache(); },
      [this] { successTimer_.start(kSuccessDelay, false, [this] { delayToShowSuccess(); }); });
}

void MoreViewController_iPad::delayToShowSuccess() { kit::ProgressHud::dismissWithSuccess(kClearedText); }
