#pragma once
// The base of the screens that show recipes as a paged grid of pictures with titles (keyword
// results, a category page, an author's page). It owns the list state, the table (two recipes a row,
// a load-more row, an empty-result row), the request of one page, the merge of a reply into the
// list, the disk-cache write of good replies, the pictures and the pull-to-refresh header.
//
// Subclasses build the request URLs, decide between cache and network, and start pages from the
// hooks pullDownToRefresh() and pullUpToRefresh(). Before a page starts they set isLoadingNew (a
// first page: the reply replaces the list) or isLoadingMore (a further page: it is appended). A first
// page and a further one may be under way at once (a pull while the next page loads): each reply is
// read by the page it answers, whichever flags are set when it comes, and ends only its own page's
// loading state. So a failed further page always tells on the more row and a failed first page
// always shows the strip; a first page shown leaves behind a further page asked of the list it
// replaced (its reply is dropped), and only the latest ask of each kind is read. A first page asks
// s = 0 and l = pageSize(); a further page asks s = items().size() and may start only when
// canLoadMore().
//
// Appending a page costs in proportion to the page, not to the list already shown: listed ids are
// kept in a set, and pictures are only looked for on records not seen before.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/Image.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/RefreshTableHeaderView.h"
#include "kit/ui/TableView.h"
#include "model/CookItem.h"
#include "ui/ImageTextGrid.h"
#include "ui/RequestUIViewController.h"
#include "ui/RetryView.h"

class CookbookListViewController : public RequestUIViewController,
                                   public kit::TableViewDataSource,
                                   public kit::TableViewDelegate,
                                   public ImageTextGridDelegate {
 public:
  static constexpr const char* kNibName = "CookbookListViewController";
  static constexpr const char* kEmptyResultText = "搜索结果为空";
  // What the empty row says when the list could not be loaded (a tap on it, or a pull, tries again).
  static constexpr const char* kLoadFailedText = ui::kRefreshFailedText;
  static constexpr const char* kPlaceholderPicture = "list_default.png";
  static constexpr const char* kGridCellId = "Cell";
  static constexpr const char* kMoreCellId = "more";
  static constexpr const char* kEmptyCellId = "none";
  static constexpr double kRequestTimeoutSeconds = 60;

  // Phone layout.
  static constexpr int kRecipesPerRow = 2;
  static constexpr int kPageSize = 10;
  static constexpr double kGridRowHeight = 154;
  static constexpr double kMoreRowHeight = 44;
  static constexpr double kGridSize = 150;
  static constexpr double kGridX[kRecipesPerRow] = {8, 162};
  static constexpr double kGridY = 4;
  static constexpr int kFirstGridTag = 1001;
  static constexpr double kHeaderSpacerHeight = 4;

  // The grid of one idiom: the phone's constants above, or the tablet's (four 220-point pictures a
  // row, 12 recipes a page).
  struct GridLayout {
    int recipesPerRow;
    int pageSize;
    double rowHeight;
    double moreRowHeight;
    double gridSize;
    std::vector<double> gridX;
    double gridY;
    double headerSpacerHeight;
    kit::Size viewSize;
  };
  static const GridLayout& gridLayout();

  explicit CookbookListViewController(std::string nibName = kNibName);
  ~CookbookListViewController() override;

  // The table filling the view and the grey spinner centred in it (what the interface file holds).
  void loadView() override;
  // The refresh header when hasRefreshHeader, the spinner when hasSpinner and the list is empty,
  // the table's background and its 4-point spacer header.
  void viewDidLoad() override;

  // ---- table ----
  int numberOfSections(kit::TableView&) override { return 1; }
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath ip) override;
  // The row after the last grid row (the load-more row, or the empty row) asks for more; the row of
  // a list that failed to load asks for the first page again (pullDownToRefresh).
  void didSelectRow(kit::TableView&, kit::IndexPath ip) override;

  // ---- pull gestures ----
  void scrollViewDidScroll(kit::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

  // ---- hooks for subclasses (nothing here) ----
  void scrollViewDidEndDecelerating(kit::ScrollView&) override {}
  // `grid.index()` is the recipe's index in items().
  void imageTextGridClicked(ImageTextGrid& /*grid*/) override {}
  virtual void pullDownToRefresh() {}
  virtual void pullUpToRefresh() {}

  // ---- replies ----
  // A recipe list reply: 0, or -3 empty text, -2 not XML, -1 result not "0000". `total` is taken
  // from the reply when it holds a value of 0 or more.
  static int parseBlogList(std::string_view reply, std::vector<CookItem>& array, int& total);
  // Shows a page the subclass read (from the cache) for the page being started (the one whose flag
  // was set last): a first page replaces the list, a further one appends the records not listed
  // yet; takes `total`; ends that page's loading state; looks for the new records' pictures.
  void showPage(std::vector<CookItem> records, int total);
  // Ends every page without changing the list: both flags cleared, spinner stopped, header hidden,
  // table reloaded.
  void endLoading();
  // Ends the page being started as one that could not be had (offline, a failed request, a bad
  // reply): an empty list then says it failed and offers a retry instead of "nothing found"; a list
  // a new first page was to replace stays, with the strip of refreshFailed() over it; a further
  // page's load-more row says it failed until a further page shows (or a first page asked after it),
  // and a tap on it asks again.
  void endLoadingWithFailure();
  // A page that cannot be asked for (offline): its cached copy of `path` shows when there is one,
  // else the page ends as failed. A refresh of a list shown did not happen either way, and the strip
  // of refreshFailed() says so over the list; `refreshesBehind` counts a first page that would have
  // been refreshed behind its cached copy (the all-recipes page) as such a refresh.
  void endPageOffline(const std::string& path, bool refreshesBehind = false);
  // The last page failed and nothing has been shown since.
  bool loadFailed() const { return loadFailed_; }
  // Drops every listed record (and forgets their ids) and a further page under way; `total` 0. The
  // table is not reloaded.
  void clearItems();
  // `records` without those whose cbId is listed already (or repeated earlier in `records`).
  std::vector<CookItem> removeDuplicate(std::vector<CookItem> records) const;

  // YES: the header back to normal, the table closed up, the refresh time stamped. NO: the header
  // loading and the table held open. Nothing without a header.
  void hiddenRefreshHeader(bool hide);

  // ---- requests ----
  // Fetches a page for display (60 s); a good reply is cached under the MD5 of the URL.
  void requestCookBook(const std::string& url, bool indicator);
  // Fetches a page for the cache; it replaces the list only when its first recipe is new and no
  // page is loading. Never alerts: a failure puts the strip of refreshFailed() over the list.
  void requestAndCacheInbackground(const std::string& url);
  void blogRequestInbackgroundFinished(kit::HttpRequest& request);
  void blogRequestInbackgroundFailed(kit::HttpRequest& request);
  // A refresh of a list already shown (a pull, a retry, the refresh behind a cached page) ended
  // without a new list: the old one stays, and a strip over it says the load failed and offers a
  // retry (a tap loads the first page again, as a pull does).
  void refreshFailed();

  // ---- pictures ----
  // The picture of `url` when this screen holds it decoded; a null picture otherwise. A picture
  // found in the disk cache is decoded on a worker and the table reloads when it is ready.
  kit::Image getImageByUrl(const std::string& url);
  // Downloads the small pictures of the records not looked at before that are in neither cache.
  void downloadIcons();
  void downloadImage(const std::string& url, const std::string& identify);
  // Keeps the picture only for status 200 and a Content-Type of exactly image/jpeg or image/png.
  void downloadImageFinish(kit::HttpRequest& request);
  void downloadImageFail(kit::HttpRequest& request);
  // Asks again for the pictures that failed: a screen visited again tries them once more.
  void viewWillAppear(bool animated) override;

  // ---- state ----
  kit::TableView& tableView();
  kit::ActivityIndicator& spinner();
  kit::RefreshTableHeaderView* refreshHeader() const { return refreshHeader_.get(); }
  const std::vector<CookItem>& items() const { return items_; }
  const std::unordered_map<std::string, kit::Image>& icons() const { return icons_; }
  // Forgets the pictures and which of them were asked for, so that a list shown again asks anew.
  void clearIcons() {
    icons_.clear();
    picturesAsked_.clear();
    picturesFailed_.clear();
  }
  int total() const { return total_; }
  void setTotal(int total) { total_ = total; }
  bool isLoadingNew() const { return isLoadingNew_; }
  void setIsLoadingNew(bool on);
  bool isLoadingMore() const { return isLoadingMore_; }
  void setIsLoadingMore(bool on);
  // Set before the view loads.
  bool hasSpinner() const { return hasSpinner_; }
  void setHasSpinner(bool on) { hasSpinner_ = on; }
  bool hasRefreshHeader() const { return hasRefreshHeader_; }
  void setHasRefreshHeader(bool on) { hasRefreshHeader_ = on; }
  // Lifetime of a cached list reply, in seconds (7 days unless the subclass sets another).
  double xmlDefaultTimeoutInterval() const { return xmlDefaultTimeoutInterval_; }
  void setXmlDefaultTimeoutInterval(double seconds) { xmlDefaultTimeoutInterval_ = seconds; }

  int pageSize() const { return gridLayout().pageSize; }
  // A further page may start: none is loading, the list is not empty and the service has more.
  bool canLoadMore() const;
  // Rows with recipes: ceil(n / recipes per row).
  int gridRowCount() const;

 protected:
  // The disk-cache entry of a service path: the body kept under the Wi-Fi address, else under the
  // mobile-data one, with the key it was found under.
  static std::optional<std::pair<std::string, std::string>> cachedBody(const std::string& path);
  // The cached reply of a page of `path`, shown; false when there is none or it does not parse.
  bool showCachedPage(const std::string& path);
  // The cached first page of `path`, shown; false when there is none, and false with the entry
  // removed when it does not parse (the next visit asks the service instead).
  bool showCachedFirstPage(const std::string& path);
  // The load-more row as the list stands: loading, failed, or offering more. Every list's more row
  // is this one, whatever its own rows are.
  std::shared_ptr<kit::TableViewCell> moreCell(kit::TableView& table);
  // Opens the detail screen of the recipe at `index` of items() on the navigation stack; nothing
  // for an index outside the list, or without a detail screen or a navigation controller.
  void pushRecipeDetail(int index);
  // Fills a tile with the recipe at `index` of items(): its picture, else the placeholder with its
  // ring turning only while the picture may still come, its name and index.
  void showGrid(ImageTextGrid& grid, int index);

 private:
  enum class Page { First, Next };
  // One page asked of the service: its kind and its number among the pages asked.
  struct PageAsk {
    Page page;
    std::uint64_t number;
  };
  // The page the next ask or ending is of: the one under way, or the one started last of two.
  Page pageBeingStarted() const;
  PageAsk ask(Page page);
  // The ask is the latest of its kind, and no first page has since replaced the list it extends.
  bool isCurrent(const PageAsk& asked) const;
  void pageReplied(kit::HttpRequest& request, const PageAsk& asked);
  void pageFailed(kit::HttpRequest& request, const PageAsk& asked);
  void showPageOf(const PageAsk& asked, std::vector<CookItem> records, int total);
  void endPageWithFailure(const PageAsk& asked);
  std::shared_ptr<kit::TableViewCell> gridCell(kit::TableView& table, int row);
  std::shared_ptr<kit::TableViewCell> emptyCell(kit::TableView& table);
  // Ends a page: its flag cleared, table rows from `changedFromRow` on made again (all of them for
  // 0), and with no first page left under way the spinner stopped and the header hidden.
  void finishPage(Page page, int changedFromRow);
  void appendRecords(std::vector<CookItem> records);
  void replaceRecords(std::vector<CookItem> records);
  void cacheReply(const kit::HttpRequest& request);
  void decodeCachedPicture(const std::string& key);
  void keepPicture(const std::string& key, kit::Image picture);
  // A picture whose load ended without one: its grid shows the placeholder, its ring still.
  void pictureFailed(const std::string& key);
  void retryFailedPictures();
  void showRefreshFailure(bool show);
  void retryRefresh();

  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<kit::View> headerSpacer_;
  std::shared_ptr<kit::View> refreshFailedStrip_;
  // The table's header while the strip takes its place.
  std::shared_ptr<kit::View> headerUnderStrip_;
  std::shared_ptr<kit::ActivityIndicator> spinner_;
  std::shared_ptr<kit::RefreshTableHeaderView> refreshHeader_;

  std::vector<CookItem> items_;
  std::unordered_set<std::string> listedIds_;
  std::unordered_map<std::string, kit::Image> icons_;
  // Picture keys being decoded from the disk cache or downloaded, or that failed: each is tried once
  // a visit.
  std::unordered_set<std::string> picturesAsked_;
  // Picture keys whose load ended without a picture, until the next visit tries them again.
  std::unordered_set<std::string> picturesFailed_;
  // items_[0, iconsScanned_) have had their pictures looked for.
  std::size_t iconsScanned_ = 0;
  int total_ = 0;
  bool isLoadingNew_ = false;
  bool isLoadingMore_ = false;
  // Which flag was set last: the page a subclass is starting.
  Page startingPage_ = Page::Next;
  std::uint64_t pagesAsked_ = 0;
  // The numbers of the first and further page under way (0: none asked of the service).
  std::uint64_t firstPageAsked_ = 0;
  std::uint64_t nextPageAsked_ = 0;
  // The number of the further page whose failure the more row tells.
  std::uint64_t moreFailedAsk_ = 0;
  bool loadFailed_ = false;
  // The last further page ended without one, and no page has shown since.
  bool moreFailed_ = false;
  bool hasSpinner_ = false;
  bool hasRefreshHeader_ = false;
  double xmlDefaultTimeoutInterval_ = 604800;
};
