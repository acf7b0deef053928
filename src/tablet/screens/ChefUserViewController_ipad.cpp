/*
 * Shows a chef's profile in a fixed left column and the chef's recipes as rows of three tiles
 * beside it. setupWithUid starts two separate loads, the profile and the first page of recipes,
 * each answered from a kept copy when there is one and by a request otherwise. The profile ends in
 * updateHeaderView, which also fetches the icon; the recipes end in the base list's items, from
 * which the table methods work out rows and tiles. The overlay covers the page until the profile
 * is settled or a kept first page is shown.
 */
#include "tablet/screens/ChefUserViewController_ipad.h"

#include <algorithm>

#include "kit/Background.h"
#include "kit/Log.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "net/NetworkUtils.h"
#include "net/XmlDocument.h"
#include "store/DiskCache.h"
#include "ui/ChefUserViewController.h"
#include "ui/ImageScale.h"
#include "ui/LeveyTabBarSupport.h"
#include "ui/MyBarButtonItem.h"

namespace {

constexpr const char* kTileCellId = "Cell";
constexpr const char* kMoreCellId = "more";
// Left edges of the columns, 244 points apart. The array is sized by kTilesPerRow, so raising that
// count without adding an edge here would leave the new column at x 0, over the first.
constexpr double kTileX[ChefUserViewController_ipad::kTilesPerRow] = {24, 268, 512};
constexpr double kTileY = 24;
const kit::Color kProfileText = kit::Color::rgb(51, 51, 51);

bool online() { return NetworkUnit::sharedInstance().networkStatus() != NetworkUnit::kNone; }

std::shared_ptr<kit::Label> profileLabel(const kit::Rect& frame, const kit::Font& font) {
  auto label = std::make_shared<kit::Label>(frame);
  label->setFont(font);
  label->setTextColor(kProfileText);
  label->setBackgroundColor(kit::Color::clear());
  return label;
}

}  // namespace

ChefUserViewController_ipad::ChefUserViewController_ipad(std::string nibName)
    : CookbookListViewController(std::move(nibName)) {
  setHasRefreshHeader(true);
  setXmlDefaultTimeoutInterval(259200);
}

// The overlay goes with overlay_.
ChefUserViewController_ipad::~ChefUserViewController_ipad() = default;

// ---- views ------------------------------------------------------------------------------------------

void ChefUserViewController_ipad::loadView() {
  CookbookListViewController::loadView();
  kit::View& root = view();
  const double height = root.bounds().height();
  // The base class laid the table out; it is moved right here by the column's width plus one
  // point, the point that the separator fills.
  tableView().setFrame({kProfileWidth + 1, 0, root.bounds().width() - kProfileWidth - 1, height});
  // The column, its separator and the description follow the view's height: the page hides the tab
  // bar once pushed, and the view grows by the bar's 60 points.
  leftBgView_ = std::make_shared<kit::View>(kit::Rect{0, 0, kProfileWidth, height});
  leftBgView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
  root.addSubview(leftBgView_);
  userIcon_ = std::make_shared<kit::ImageView>(kit::Rect{94, 30, 80, 80});
  root.addSubview(userIcon_);
  // Flush with the icon's lower right corner: 156 + 18 = 94 + 80 = 174 across and 92 + 18 = 30 +
  // 80 = 110 down. Added after the icon so that it is drawn over it.
  userIconV_ = std::make_shared<kit::ImageView>(kit::Rect{156, 92, 18, 18});
  userIconV_->setImage(kit::imageNamed("v_icon.png"));
  userIconV_->setHidden(true);
  root.addSubview(userIconV_);
  nameLabel_ = profileLabel({20, 125, kProfileWidth - 40, 25}, kit::Font::boldSystem(18));
  cityLabel_ = profileLabel({20, 155, kProfileWidth - 40, 20}, kit::Font::system(14));
  jobLabel_ = profileLabel({20, 180, kProfileWidth - 40, 20}, kit::Font::system(14));
  // Starts at 210 and leaves 20 points free at the bottom: in a view 600 high it is 370 high and
  // ends at 580.
  descLabel_ = std::make_shared<VerticallyAlignedLabel>(kit::Rect{20, 210, kProfileWidth - 40, height - 230});
  descLabel_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
  descLabel_->setFont(kit::Font::system(14));
  descLabel_->setTextColor(kProfileText);
  descLabel_->setNumberOfLines(0);
  descLabel_->setBackgroundColor(kit::Color::clear());
  for (auto& v : std::initializer_list<std::shared_ptr<kit::View>>{nameLabel_, cityLabel_, jobLabel_, descLabel_})
    root.addSubview(v);
  sepV_ = std::make_shared<kit::View>(kit::Rect{kProfileWidth, 0, 1, height});
  sepV_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
  root.addSubview(sepV_);
}

void ChefUserViewController_ipad::viewDidLoad() {
  CookbookListViewController::viewDidLoad();
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("大厨介绍")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  descLabel_->setVerticalAlignment(VerticallyAlignedLabel::kTop);
  descLabel_->setTextAlignment(kit::TextAlignment::Left);
  userIcon_->setClipsToBounds(true);
  // Half the icon's side of 80, which makes it a circle; the clipping above cuts the picture to
  // that shape.
  userIcon_->setCornerRadius(40);
  userIcon_->setBorderWidth(3);
  userIcon_->setBorderColor(kit::Color::rgb(214, 101, 120));
  leftBgView_->setBackgroundColor(kit::Color::rgb(234, 234, 234));
  sepV_->setBackgroundColor(kit::Color::rgb(208, 208, 208));
  auto header = std::make_shared<kit::View>(kit::Rect{0, 0, 1024, 0});
  header->setBackgroundColor(kit::Color::clear());
  tableView().setTableHeaderView(header);
}

void ChefUserViewController_ipad::viewWillAppear(bool animated) {
  CookbookListViewController::viewWillAppear(animated);
  tabletShellHidesTabBar(true, true);
}

void ChefUserViewController_ipad::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---- table ------------------------------------------------------------------------------------------

int ChefUserViewController_ipad::tileRowCount() const {
  const int n = static_cast<int>(items().size());
  // Rounds up, so that a last row that is not full still counts: 6 recipes give 8 / 3 = 2 rows, 7
  // give 9 / 3 = 3.
  return (n + kTilesPerRow - 1) / kTilesPerRow;
}

// Rows of three tiles and the more row are this page's own; a page with no recipe shows the lists'
// one row as it stands (nothing while the first page loads, else "nothing listed" or the failure with
// its retry), so that a load that failed never ends as an empty table.
int ChefUserViewController_ipad::numberOfRows(kit::TableView& table, int section) {
  if (items().empty()) return CookbookListViewController::numberOfRows(table, section);
  const int n = static_cast<int>(items().size());
  // The more row needs both a total above what is held and at least one full page held. With a
  // page size of 20, 20 recipes held of 50 give 7 rows of tiles and the more row, 8 in all; with
  // all 50 held there are 17 and no more row.
  return total() > n && n >= pageSize() ? tileRowCount() + 1 : tileRowCount();
}

double ChefUserViewController_ipad::heightForRow(kit::TableView& table, kit::IndexPath ip) {
  if (items().empty()) return CookbookListViewController::heightForRow(table, ip);
  // Rows count from 0, so the index equal to tileRowCount() is the one after the last row of
  // tiles, the more row. cellForRow and didSelectRow tell it apart in the same way.
  return ip.row == tileRowCount() ? kMoreRowHeight : kTileRowHeight;
}

std::shared_ptr<kit::TableViewCell> ChefUserViewController_ipad::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  if (items().empty()) return CookbookListViewController::cellForRow(table, ip);
  if (ip.row < tileRowCount()) return tileCell(table, ip.row);
  return moreCell(table);
}

// A cell gets its three tiles once, when it is made, and they are found again by tag when the
// table reuses it. Everything that depends on the recipe is therefore set on each pass, including
// what has to be taken away.
std::shared_ptr<kit::TableViewCell> ChefUserViewController_ipad::tileCell(kit::TableView& table, int row) {
  auto cell = table.dequeueReusableCell(kTileCellId);
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kTileCellId);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(kit::Color::clear());
    for (int k = 0; k < kTilesPerRow; ++k) {
      auto tile = std::make_shared<ImageTextGrid>(kit::Rect{kTileX[k], kTileY, kTileSize, kTileSize});
      tile->setTag(kFirstTileTag + k);
      tile->setDelegate(this);
      cell->contentView().addSubview(tile);
    }
  }
  const int n = static_cast<int>(items().size());
  for (int k = 0; k < kTilesPerRow; ++k) {
    auto* tile = dynamic_cast<ImageTextGrid*>(cell->contentView().viewWithTag(kFirstTileTag + k));
    if (!tile) continue;
    const int index = row * kTilesPerRow + k;
    // With 7 recipes, row 2 starts at index 6: its first tile is shown, and 7 and 8 are hidden.
    // The flag is set both ways, since a reused cell may come from a full row or a partly filled
    // one.
    tile->setHidden(index >= n);
    if (index >= n) continue;
    // The lists' tile: a picture that could not be had shows the placeholder with its ring still.
    showGrid(*tile, index);
    const CookItem& item = items()[static_cast<std::size_t>(index)];
    if (item.isChef == "1") {
      auto badge = std::make_shared<kit::ImageView>(kit::imageNamed("v_icon.png"));
      tile->setChefIcon(badge);
    } else {
      // Clears the badge that a reused tile may still carry from another recipe.
      tile->setChefIcon(nullptr);
    }
  }
  return cell;
}

void ChefUserViewController_ipad::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  if (items().empty()) return CookbookListViewController::didSelectRow(table, ip);
  // A tap on a row of tiles does nothing here: the tiles report their own taps to
  // imageTextGridClicked as their delegate.
  if (ip.row == tileRowCount()) pullUpToRefresh();
}

void ChefUserViewController_ipad::imageTextGridClicked(ImageTextGrid& grid) { pushRecipeDetail(grid.index()); }

// ---- loading ----------------------------------------------------------------------------------------

void ChefUserViewController_ipad::setupWithUid(const std::string& uid) {
  // Shown before either load starts, because a kept copy makes them hide it before they return;
  // shown afterwards, it would stay up with nothing left to hide it.
  overlay_.show(view());
  uid_ = uid;
  setupUserInfo(uid);
  setupCookBook(uid);
}

void ChefUserViewController_ipad::hideOverlay() { overlay_.hide(); }

void ChefUserViewController_ipad::setupUserInfo(const std::string& uid) {
  const std::string path = ChefUserViewController::userInfoPath(uid);
  // Being offline only brings the alert: the kept copy is still tried below, so a chef seen before
  // can be shown without a network.
  if (!online()) showAlertWithNoNetwork();
  using MissingUser = ChefUserViewController::MissingUser;
  if (auto info = ChefUserViewController::cachedUserInfo(path, MissingUser::LeavesFieldsEmpty)) {
    userInfo_ = std::move(*info);
    userInfoLoaded_ = true;
    updateHeaderView(userInfo_);
    hideOverlay();
    return;
  }
  const auto url = NetworkUtils::creatRequestUrl(path);
  if (!url) {
    hideOverlay();  // nothing will answer: the overlay must not stay up
    return;
  }
  auto request = createRequest(
      *url, [this](kit::HttpRequest& r) { infoRequestFinished(r); },
      [this](kit::HttpRequest& r) { infoRequestFailed(r); }, kRequestTimeoutSeconds, {{"userinfo", md5(*url)}});
  kit::logText(kit::LogLevel::Info, *url);
  request->start(lifeGuard());
}

void ChefUserViewController_ipad::infoRequestFinished(kit::HttpRequest& request) {
  // Hidden before the reply is judged, so that a bad status or an unreadable body does not leave
  // the page covered.
  hideOverlay();
  infoRequestFinish_ = true;
  if (request.responseStatusCode() != 200 || request.error()) return;
  ChefInfo info;
  // Parsed into a local, so a reply that does not parse leaves the profile shown as it was.
  // userInfoLoaded_ then stays false, which makes the next pullDownToRefresh ask for the profile
  // again.
  if (parseUserInfo(info, request.responseString()) != 0) return;
  // The profile reply is not cached, as it never has been: the next visit asks again.
  userInfo_ = info;
  userInfoLoaded_ = true;
  updateHeaderView(userInfo_);
}

void ChefUserViewController_ipad::infoRequestFailed(kit::HttpRequest&) {
  hideOverlay();
  infoRequestFinish_ = true;
  showAlertWhenFail();
}

int ChefUserViewController_ipad::parseUserInfo(ChefInfo& info, std::string_view xmlData) {
  return ChefUserViewController::parseUserInfo(info, xmlData, ChefUserViewController::MissingUser::LeavesFieldsEmpty);
}

void ChefUserViewController_ipad::setupCookBook(const std::string& uid) {
  setIsLoadingNew(true);
  const std::string path = ChefUserViewController::cookbookPath(uid, 0, pageSize());
  if (!online()) showAlertWithNoNetwork();
  if (showCachedFirstPage(path)) {
    // setupWithUid has run setupUserInfo by now, so this writes either the kept profile or, while
    // its request is still out, the fields as they stand; the reply fills them in later.
    updateHeaderView(userInfo_);
    hideOverlay();
    return;
  }
  const auto url = NetworkUtils::creatRequestUrl(path);
  if (!url) {
    endLoadingWithFailure();  // offline with nothing kept: the list says so and offers a retry
    return;
  }
  kit::logText(kit::LogLevel::Info, *url);
  // The spinner shows the page's load once the overlay goes with the profile's reply.
  requestCookBook(*url, true);
}

// pageFrom counts recipes, not pages: with 20 held, the next page is asked for from 20.
// kCacheFirst turns to the network only when no copy of the page is kept, and kFromNetwork skips
// the kept copy. Without a URL the load ends as offline under either policy.
void ChefUserViewController_ipad::getCookListWithUid(const std::string& uid, int pageFrom, int size, int cachePolicy) {
  const std::string path = ChefUserViewController::cookbookPath(uid, pageFrom, size);
  const auto url = NetworkUtils::creatRequestUrl(path);
  if (!url) {
    showAlertWithNoNetwork();
    endPageOffline(path);
    return;
  }
  if (cachePolicy == kCacheFirst) {
    if (!showCachedPage(path)) requestCookBook(*url, false);
  } else if (cachePolicy == kFromNetwork) {
    requestCookBook(*url, false);
  }
}

void ChefUserViewController_ipad::pullDownToRefresh() {
  // setupCookBook sets this flag too, so a pull during the first load does not ask for the same
  // page twice.
  if (isLoadingNew()) return;
  // The retry of a page that failed: the author's profile too when it never came.
  if (!userInfoLoaded_) setupUserInfo(uid_);
  setIsLoadingNew(true);
  getCookListWithUid(uid_, 0, pageSize(), kFromNetwork);
}

void ChefUserViewController_ipad::pullUpToRefresh() {
  if (!canLoadMore()) return;
  setIsLoadingMore(true);
  // Reloaded after the flag is set, so that the rows are drawn again with the load already under
  // way.
  tableView().reloadData();
  getCookListWithUid(uid_, static_cast<int>(items().size()), pageSize(), kFromNetwork);
}

// ---- the profile ------------------------------------------------------------------------------------

std::string ChefUserViewController_ipad::cityLine(const std::string& city, const std::string& expert) {
  std::string trimmed = city;
  std::erase(trimmed, ' ');
  return trimmed + "   " + expert;
}

// The labels come from `info` but the icon from userInfo_, so a caller stores the profile in
// userInfo_ before calling this, or the icon would belong to the earlier one.
void ChefUserViewController_ipad::updateHeaderView(const ChefInfo& info) {
  nameLabel_->setText(info.userName);
  cityLabel_->setText(cityLine(info.city, info.expert));
  jobLabel_->setText(info.job);
  descLabel_->setText(info.desc);
  userIconV_->setHidden(info.isChef != "1");
  if (userInfo_.userIcon.empty()) return;
  const std::string key = md5(userInfo_.userIcon);
  // Looked up by the md5 of the icon's address. Kept bytes that no longer decode are treated like
  // a miss and downloaded again.
  if (auto bytes = DiskCache::sharedCache().dataForKey(key)) {
    if (auto picture = kit::Image::decode(*bytes)) return showIcon(*picture);
  }
  downloadUserIcon();
}

void ChefUserViewController_ipad::downloadUserIcon() {
  if (userInfo_.userIcon.empty()) return;
  kit::log(kit::LogLevel::Debug, " userIcon %s", userInfo_.userIcon.c_str());
  // The cache key travels with the request, so that iconRequestFinished stores the picture under
  // the key updateHeaderView looks for. A failed download is passed over silently, and the icon
  // view keeps what it shows.
  auto request = createRequest(
      userInfo_.userIcon, [this](kit::HttpRequest& r) { iconRequestFinished(r); }, [](kit::HttpRequest&) {},
      kRequestTimeoutSeconds, {{"userinfo", md5(userInfo_.userIcon)}});
  request->start(lifeGuard());
}

void ChefUserViewController_ipad::iconRequestFinished(kit::HttpRequest& request) {
  const std::string type = request.responseHeaders().get("Content-Type");
  if (type != "image/jpeg" && type != "image/png") return;
  // Decoded before it is stored, so that a reply which is no picture does not enter the cache and
  // come back at each visit.
  auto picture = kit::Image::decode(request.responseData());
  if (!picture || picture->isNull()) return;
  const auto found = request.userInfo().find("userinfo");
  // The address of the request is hashed only when the request carries no key of its own.
  const std::string key = found != request.userInfo().end() ? found->second : md5(request.url());
  DiskCache::sharedCache().setData(key, request.responseData());
  showIcon(*picture);
}

void ChefUserViewController_ipad::showIcon(const kit::Image& picture) {
  // A null picture leaves the icon as it is; the kept copy's path comes here without having
  // checked for one.
  if (!picture.isNull()) userIcon_->setImage(ImageScale::cropCenterOfImage(picture));
}
