/*
 * Shows one author's record above the author's recipes, using the grid, paging and page
 * bookkeeping of CookbookListViewController. setupWithUid is the entry: it puts up the overlay,
 * keeps the uid and starts two separate loads, each of which tries the disk cache before the
 * network. The record ends in updateHeaderView, which builds or refills the header and then finds
 * the author's icon in the cache or downloads it. The recipes go through the base class, which
 * reads its loading flags to tell a first page from a further one, so the flag has to be raised
 * before a page is shown or requested.
 */
#include "ui/ChefUserViewController.h"

#include <algorithm>
#include <chrono>

#include "kit/Background.h"
#include "kit/Log.h"
#include "kit/ui/NavigationController.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "net/NetworkUtils.h"
#include "net/XmlDocument.h"
#include "store/DiskCache.h"
#include "ui/MyBarButtonItem.h"

namespace {

constexpr double kIconTimeoutSeconds = 60;

bool online() { return NetworkUnit::sharedInstance().networkStatus() != NetworkUnit::kNone; }

// The square at the centre of a picture.
kit::Image centreSquare(const kit::Image& picture) {
  // The shorter side sets the square: a 300 by 200 picture gives side 200 and is cropped from (50,
  // 0).
  const int side = std::min(picture.width(), picture.height());
  return picture.cropped((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
}

}  // namespace

ChefUserViewController::ChefUserViewController(std::string nibName) : CookbookListViewController(std::move(nibName)) {
  // The base class uses this value as the lifetime of cached list replies (see cacheReply), not as
  // a request timeout: 259200 seconds is 3 × 86400.
  setXmlDefaultTimeoutInterval(kCacheLifetimeSeconds);
  // The page covers the tab bar while it is shown.
  setHidesBottomBarWhenPushed(true);
}

// The overlay goes with overlay_: a page that goes while its author loads must not leave it up.
ChefUserViewController::~ChefUserViewController() = default;

void ChefUserViewController::viewDidLoad() {
  CookbookListViewController::viewDidLoad();
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("大厨介绍")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  // A header that exists is kept, since it may already hold the author's record and icon.
  if (!headerView_) {
    headerView_ =
        std::make_shared<UserHeaderView>(kit::Rect{0, 0, tableView().bounds().width(), kHeaderHeight}, userInfo_);
    headerView_->setDelegate(this);
  }
  // The base class has just set its spacer as the table's header. The author's header takes that
  // place here only if the record's request has already ended; otherwise updateHeaderView puts it
  // in later.
  if (infoRequestFinish_) tableView().setTableHeaderView(headerView_);
}

void ChefUserViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void ChefUserViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool) {
  // There is no pull-down branch as in the base class. With content 1000 high in a frame of 400,
  // letting go beyond offset 600 asks for more; content shorter than the frame gives a negative
  // limit, and canLoadMore then decides.
  if (scrollView.contentOffset().y > scrollView.contentSize().height - scrollView.frame().height()) pullUpToRefresh();
}

void ChefUserViewController::headerHeightDidChanged(UserHeaderView& header) {
  // The view is the same one; handing it over again lets the table take up the new height.
  tableView().setTableHeaderView(header.shared_from_this());
}

void ChefUserViewController::imageTextGridClicked(ImageTextGrid& grid) { pushRecipeDetail(grid.index()); }

void ChefUserViewController::pullDownToRefresh() {
  // The retry of a list that failed: the author's header too when it never came.
  if (!userInfoLoaded_) setupUserInfo(uid_);
  // Raised before the reload and the request: an empty list then has no row, which takes the
  // failure text away, and the page asked for counts as a first page.
  setIsLoadingNew(true);
  tableView().reloadData();
  getCookListWithUid(uid_, 0, pageSize(), kFromNetwork);
}

void ChefUserViewController::pullUpToRefresh() {
  if (!canLoadMore()) return;
  setIsLoadingMore(true);
  tableView().reloadData();
  // The offset is the number of recipes listed, so with 8 shown the query carries s=8.
  getCookListWithUid(uid_, static_cast<int>(items().size()), pageSize(), kFromNetwork);
}

// ---- paths ------------------------------------------------------------------------------------------

std::string ChefUserViewController::userInfoPath(const std::string& uid) {
  return "API/vanu_cookbook/get_chef_info_by_uid.php?uid=" + URLEncodedString(uid);
}

// pageFrom counts recipes, not pages: uid 7 from 8 with size 8 ends in "uid=7&s=8&l=8". Cache
// lookups start from this path too, so a held page is found only for the same offset and size.
std::string ChefUserViewController::cookbookPath(const std::string& uid, int pageFrom, int pageSize) {
  return "API/vanu_cookbook/get_cookbook_by_uid.php?uid=" + URLEncodedString(uid) + "&s=" + std::to_string(pageFrom) +
         "&l=" + std::to_string(pageSize);
}

std::optional<ChefInfo> ChefUserViewController::cachedUserInfo(const std::string& path, MissingUser missing) {
  const auto cached = cachedBody(path);
  if (!cached) return std::nullopt;
  ChefInfo info;
  // `missing` decides here as well: under Fails a cached reply without a user counts as unreadable
  // and is removed.
  if (parseUserInfo(info, cached->second, missing) == 0) return info;
  kit::logText(kit::LogLevel::Warning, "parse err");
  DiskCache::sharedCache().removeCacheForKey(cached->first);
  return std::nullopt;
}

// ---- loading ----------------------------------------------------------------------------------------

void ChefUserViewController::setupWithUid(const std::string& uid) {
  // The overlay must come before the loads: setupUserInfo can hide it at once, from the cache or
  // offline, and showing it afterwards would leave it up.
  overlay_.show(view());
  uid_ = uid;
  setupUserInfo(uid);
  setupCookBook(uid);
}

void ChefUserViewController::hideOverlay() { overlay_.hide(); }

// The cache is tried even offline. Without a record userInfoLoaded_ stays false, which is what
// makes pullDownToRefresh ask for the author again.
void ChefUserViewController::setupUserInfo(const std::string& uid) {
  const std::string path = userInfoPath(uid);
  if (!online()) showAlertWithNoNetwork();
  if (auto info = cachedUserInfo(path)) {
    // Stored before updateHeaderView, which reads the icon's address from userInfo_ and not from
    // its argument.
    userInfo_ = std::move(*info);
    infoRequestFinish_ = true;
    userInfoLoaded_ = true;
    updateHeaderView(userInfo_);
    hideOverlay();
    return;
  }
  const std::optional<std::string> url = NetworkUtils::creatRequestUrl(path);
  if (!url || !online()) {
    hideOverlay();  // nothing to wait for
    return;
  }
  // The md5 of the address travels with the request as the key under which infoRequestFinished
  // caches the reply.
  auto request = createRequest(
      *url, [this](kit::HttpRequest& r) { infoRequestFinished(r); },
      [this](kit::HttpRequest& r) { infoRequestFailed(r); }, kRequestTimeoutSeconds, {{"userinfo", md5(*url)}});
  kit::logText(kit::LogLevel::Info, *url);
  request->start(lifeGuard());
}

void ChefUserViewController::setupCookBook(const std::string& uid) {
  // Without this flag pageBeingStarted would answer Next, and the recipes would be appended to the
  // list instead of replacing it.
  setIsLoadingNew(true);
  const std::string path = cookbookPath(uid, 0, pageSize());
  if (!online()) showAlertWithNoNetwork();
  if (showCachedFirstPage(path)) {
    // userInfo_ may still be empty if the record is on its way; the header then stands blank until
    // infoRequestFinished fills it.
    updateHeaderView(userInfo_);
    hideOverlay();
    return;
  }
  const std::optional<std::string> url = NetworkUtils::creatRequestUrl(path);
  if (!url || !online()) {
    endLoadingWithFailure();  // nothing to show: the list says so and offers a retry
    return;
  }
  // The spinner shows the page's load once the overlay goes with the author's reply.
  requestCookBook(*url, true);
}

// The caller raises the loading flag first. Offline, either policy falls back to the cached page
// through endPageOffline.
void ChefUserViewController::getCookListWithUid(const std::string& uid, int pageFrom, int size, int cachePolicy) {
  const std::string path = cookbookPath(uid, pageFrom, size);
  const std::optional<std::string> url = NetworkUtils::creatRequestUrl(path);
  if (!url || !online()) {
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

// ---- the author -------------------------------------------------------------------------------------

void ChefUserViewController::updateHeaderView(const ChefInfo& info) {
  if (headerView_) {
    headerView_->fill(info);
    headerView_->layoutIfNeeded();
  } else {
    headerView_ = std::make_shared<UserHeaderView>(kit::Rect{0, 0, tableView().bounds().width(), kHeaderHeight}, info);
    headerView_->setDelegate(this);
  }
  tableView().setTableHeaderView(headerView_);
  if (userInfo_.userIcon.empty()) return;
  DiskCache* cache = &DiskCache::sharedCache();
  const std::string key = md5(userInfo_.userIcon);
  // The icon is held under the md5 of its address, the key that iconRequestFinished writes.
  if (!cache->hasCacheForKey(key)) return downloadUserIcon();
  // Reading and decoding stay off the main thread. Missing or undecodable bytes come back as a
  // null picture, which showIcon ignores.
  kit::runInBackground<kit::Image>(
      lifeGuard(),
      [cache, key](const kit::CancelFlag&) {
        const auto bytes = cache->dataForKey(key);
        const auto picture = bytes ? kit::Image::decode(*bytes) : kit::Result<kit::Image>(kit::Image());
        return picture ? *picture : kit::Image();
      },
      [this](kit::Image picture) { showIcon(picture); });
}

void ChefUserViewController::showIcon(const kit::Image& picture) {
  if (!picture.isNull() && headerView_) headerView_->iconImageView().setImage(picture);
}

void ChefUserViewController::infoRequestFailed(kit::HttpRequest&) {
  hideOverlay();
  // Set on failure too: this flag says the request has ended, while userInfoLoaded_ says a record
  // was read.
  infoRequestFinish_ = true;
  showAlertWhenFail();
}

void ChefUserViewController::infoRequestFinished(kit::HttpRequest& request) {
  hideOverlay();
  infoRequestFinish_ = true;
  // The overlay is down and the flag set before this test, so a bad reply ends the wait as well.
  if (request.responseStatusCode() != 200 || request.error()) return;
  ChefInfo info;
  // Parsed into a local record, so a reply that fails leaves the header's current data alone.
  if (parseUserInfo(info, request.responseString()) != 0) return;
  userInfo_ = info;
  userInfoLoaded_ = true;
  // Kept like the recipe lists, so that the next visit within three days needs no request.
  const auto key = request.userInfo().find("userinfo");
  if (key != request.userInfo().end())
    DiskCache::sharedCache().setString(key->second, request.responseString(),
                                       std::chrono::seconds(static_cast<long long>(kCacheLifetimeSeconds)));
  updateHeaderView(userInfo_);
}

// `info` is written only when the result is 0; each failure returns before touching it.
int ChefUserViewController::parseUserInfo(ChefInfo& info, std::string_view xmlData, MissingUser missing) {
  if (xmlData.empty()) return -3;
  auto doc = XmlDocument::parse(xmlData);
  if (!doc) return -1;
  const auto result = doc->rootElement().childText("result");
  if (!result || *result != "0000") return -2;
  auto users = doc->nodesForXPath("//xml/user");
  if (!users) return -1;
  if (missing == MissingUser::LeavesFieldsEmpty) info = ChefInfo{};
  if (users->empty()) return missing == MissingUser::Fails ? -1 : 0;
  const XmlElement& user = users->front();
  // A missing field becomes an empty string, so an incomplete record still succeeds.
  const auto text = [&user](const char* name) { return user.childText(name).value_or(""); };
  info.userId = text("id");
  info.userName = text("nickname");
  info.userIcon = text("user-icon");
  info.city = text("city");
  info.isChef = text("is-chef");
  info.expert = text("expert");
  info.job = text("job");
  info.desc = text("descript");
  return 0;
}

void ChefUserViewController::downloadUserIcon() {
  if (userInfo_.userIcon.empty()) return;
  // A failed download does nothing: the header keeps the picture it has.
  auto request = createRequest(
      userInfo_.userIcon, [this](kit::HttpRequest& r) { iconRequestFinished(r); }, [](kit::HttpRequest&) {},
      kIconTimeoutSeconds, {{"userinfo", md5(userInfo_.userIcon)}});
  request->start(lifeGuard());
}

void ChefUserViewController::iconRequestFinished(kit::HttpRequest& request) {
  const std::string type = request.responseHeaders().get("Content-Type");
  // The match is exact, so an error page sent as HTML, for one, stops here and does not reach the
  // cache.
  if (type != "image/jpeg" && type != "image/png") return;
  const auto found = request.userInfo().find("userinfo");
  const std::string key = found != request.userInfo().end() ? found->second : md5(request.url());
  DiskCache* cache = &DiskCache::sharedCache();
  kit::runInBackground<kit::Image>(
      lifeGuard(),
      [cache, key, bytes = request.responseData()](const kit::CancelFlag&) {
        // The bytes are cached only after they decode, as received; the square is cut for display
        // alone.
        const auto picture = kit::Image::decode(bytes);
        if (!picture) return kit::Image();
        cache->setData(key, bytes);
        return centreSquare(*picture);
      },
      [this](kit::Image picture) { showIcon(picture); });
}
