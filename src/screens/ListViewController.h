#pragma once
// The shopping-list screen: every recipe put on the list from the detail screen, newest first, one
// table section per recipe: a head row (name, arrow to the detail, delete button), a row per
// ingredient ("name:amount") that a tap ticks off or back (kept in the recipe's list archive at
// once), and a closing row. "清空" clears the list; a footer invites the user to share it. The root
// of the fourth phone tab and also pushed from the home screen ("ListViewController").
//
// Keeping in step with the detail screen: it follows "ListChangeFromDetail" (object: the CookItem
// added or removed) and posts "ListChangeFromList" once it has deleted a recipe (object: the
// CookItem) or cleared the list (userInfo "items": the std::vector<CookItem> shown before).
//
// The list keeps what it has read: each archive is read once when the screen loads, in the order the
// store gives the ids, each id once, and a change reads only what changed (an add reads its one
// archive, a removal none). A list longer than a screenful shows its first entries at once and
// reads the rest on a worker, frames drawn meanwhile; while a launch's pass over the list is under
// way (a clear a kill cut short, records without their row, a table made again), the screen waits
// for it (store/LaterStartUpPasses.h), saying, while a table is made again, that the list is being
// put back. A clear runs on a worker: its
// entries leave the screen at once and a panel says the clear is under way until it ends. An entry whose archive is not there or does not read stays listed by the name its row
// keeps, says so when opened and can be deleted: only the user removes an entry. A recipe leaves
// the screen only once the store has let it go, otherwise the user is told. Deletions name recipes
// by id.
//
// Pictures (ListViewPictures.cpp): the screen's own download queue, at most two at a time, each
// address once while it is queued or after it arrived. A downloaded picture is read and decoded on a
// worker, kept in the disk cache under the MD5 of its address and put on the view it was asked for.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/Background.h"
#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/NetworkQueue.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "model/CookItem.h"

namespace kit {
class Popover;
}

class ListViewController : public kit::ViewController,
                           public kit::TableViewDataSource,
                           public kit::TableViewDelegate,
                           public kit::AlertViewDelegate,
                           public kit::ActionSheetDelegate {
 public:
  static constexpr const char* kNibName = "ListViewController";
  static constexpr const char* kTitle = "做菜购买清单";
  static constexpr const char* kClearTitle = "清空";
  static constexpr const char* kEmptyText = "您还没有添加购物清单";
  static constexpr const char* kUnreadableText = "购物清单无法读取，请检查文件的读写权限";
  // Entries whose record is not in its folder (the folder read, the file not there): no right of
  // access is at fault, and only the user's deletion lets them go.
  static constexpr const char* kRecordsMissingText = "购物清单中有菜谱的记录已不在，这些菜谱无法打开，可以删除";
  static constexpr const char* kRecordMissingText = "这道菜谱的记录已不在，无法打开，可以从购物清单中删除";
  static constexpr const char* kDeleteAllQuestion = "删除所有清单?";
  static constexpr const char* kFooterText = "食材准备完毕，快叫最爱的人回家吃饭吧！";
  static constexpr const char* kDeleteFailed = "删除失败，请稍后再试";
  static constexpr const char* kClearFailed = "清空失败，请稍后再试";
  // The same when the records folder (Documents/list) is away as a whole: no wait will mend that.
  static constexpr const char* kDeleteFailedRecordsAway = "删除失败，购物清单的记录文件夹（list）不见了，请放回后再试";
  static constexpr const char* kClearFailedRecordsAway = "清空失败，购物清单的记录文件夹（list）不见了，请放回后再试";
  static constexpr const char* kTickFailed = "勾选未能保存，请检查存储空间和文件的读写权限";
  static constexpr const char* kClearingText = "正在清空…";
  // Said in place of the list while a launch makes its table again from the entries' records.
  static constexpr const char* kRestoringText = "正在恢复购物清单…";
  // Said in place of an empty list when the launch could not make its table again from the
  // entries' records (its alert said why): the entries are not gone.
  static constexpr const char* kNotPutBackText = "购物清单未能从记录中恢复，条目暂未列出（原因见启动时的提示）";
  // The entries read on the main thread when the screen loads: a screenful and more.
  static constexpr std::size_t kReadAtOnce = 24;
  static constexpr int kConcurrentDownloads = 2;
  static constexpr const char* kIdKey = "cbId";
  static constexpr const char* kIndexKey = "index";
  // Reuse identifiers of the rows.
  static constexpr const char* kHeadRow = "first";
  static constexpr const char* kIngredientRow = "third";
  static constexpr const char* kClosingRow = "second";
  static constexpr const char* kEmptyRow = "empty";
  // Tags of the row parts.
  static constexpr int kDeleteButtonTag = 1000;
  static constexpr int kDashTag = 1000;
  static constexpr int kNameTag = 1001;
  static constexpr int kAmountTag = 1002;
  static constexpr int kStrikeTag = 1003;
  static constexpr int kArrowTag = 1004;
  static constexpr int kEmptyTextTag = 1005;

  explicit ListViewController(std::string nibName = kNibName);
  ~ListViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override { return true; }

  // Reads the whole list from the store again, here and now; returns the number of recipes shown.
  int restoreAllList();
  const std::deque<CookItem>& items() const { return items_; }
  // Entries still being read on a worker, or the launch's pass still awaited.
  bool loading() const { return loading_; }
  // A clear the user asked for is under way.
  bool clearing() const { return clearing_; }
  // The last read of the store, or of a record on it, failed.
  bool unreadable() const { return unreadable_; }
  kit::TableView& tableView() { return *tableView_; }
  // What the row in place of an empty list says: that the list is being put back while a launch
  // makes its table again, nothing while it is read or cleared (not known to be empty yet), that it
  // cannot be read (naming the file and a fix the user can make, where it shows one), or that it is
  // empty.
  std::string emptyRowText() const;

  // An ingredient line split at its first ":" into name and amount; a line without ":" is all name.
  static std::pair<std::string, std::string> splitIngredient(const std::string& line);

  // Actions.
  void goBack();
  virtual void deleteCookItem(kit::Control& sender);
  void deleteAll();
  // The footer's button: the share screen, in a 540 x 550 popover on the tablet.
  void onLoveNotice();
  // The share screen's close on the tablet: the popover goes, not animated.
  void sendViewClose();
  // The share popover while it is up (tablet), else null.
  kit::Popover* sharePopover() const;
  void CookItemRemoveFromList(const std::string& cbId);
  void listChange(const kit::Notification& note);
  void delayToReloadData();
  virtual std::shared_ptr<kit::View> footerView();
  void add2linesToCell(kit::TableViewCell& cell);

  // What the share screen is given: the newest recipe's middle picture from the disk cache (null when
  // it was never cached or there is no recipe), and its URL.
  kit::Image getShareToWeixinImage() const;
  std::string getShareToWeixinUrl() const;

  // Pictures. Whether `url` still needs a download: no for an empty address and for one already
  // asked for; otherwise it is noted as asked and the answer is yes.
  bool checkIfNeedToDownload(const std::string& url);
  // Queues the download of `url` when it needs one; the picture goes on `entrance` if that view is
  // still there when it arrives. The call returns at once.
  void addImageUrlToQueue(const std::string& url, std::weak_ptr<kit::ImageView> entrance);
  // Downloads queued or running.
  std::size_t queuedDownloads() const { return queue_->requestsCount(); }

  // Table.
  int numberOfSections(kit::TableView&) override;
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath ip) override;
  double heightForRowsInSection(kit::TableView&, int section) override;
  double heightForHeader(kit::TableView&, int section) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView&, int section) override;
  bool shouldHighlightRow(kit::TableView&, kit::IndexPath ip) override;
  void didSelectRow(kit::TableView&, kit::IndexPath ip) override;

  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;
  void actionSheetClickedButton(kit::ActionSheet& sheet, int buttonIndex) override;

 protected:
  // What the tablet's shopping list shares: the rows, ticking, opening, deleting by id, clearing.
  enum class RowKind { Head, Ingredient, Closing, Empty };
  RowKind kindOf(kit::IndexPath ip) const;
  // Every row's height follows from its kind alone.
  virtual double heightOf(RowKind kind) const;
  void toggleIngredient(kit::IndexPath ip);
  void openDetail(const CookItem& item);
  void deleteRecipe(const std::string& cbId);
  // What the store's deletion of the recipe came to, once it was made.
  void recipeDeleted(const std::string& cbId, bool deleted);
  // A tick the archive did not take is taken back on the screen, and the user told.
  void tickNotSaved(const std::string& cbId, const std::string& line);
  void clearList();
  // "清空" and the footer are there exactly while the list has recipes.
  void showListControls();
  // The footer's button of each idiom: its pictures, and a tap that opens the share screen.
  std::shared_ptr<kit::Button> loveNoticeButton(const kit::Rect& frame, const char* picture,
                                                const char* pressedPicture);

 private:
  // What a read of archives gave: the entries in the store's order, those shown by their row alone.
  struct RecordsRead {
    std::deque<CookItem> items;  // a deque, so that the few shown first go in front of the rest at once
    std::vector<std::string> unread;
    std::vector<std::string> missing;     // of unread: their record surely not there
    std::unordered_set<std::string> ids;  // of items
  };
  static RecordsRead readRecords(const std::vector<CookItem>& entries, std::size_t from, std::size_t to,
                                 const kit::CancelFlag* flag);
  // Reads the list: the first entries at once, the rest on a worker.
  void loadList();
  void showRead(RecordsRead read, bool storeUnread, bool more);
  void appendRead(std::optional<RecordsRead> rest);
  void endLoad(bool storeUnread);
  static bool recordMissing(const std::string& cbId);
  // A recipe the detail screen put on the list: its one archive read.
  void recipeListed(const CookItem& item);
  // What a clear's worker hands back: whether the store let every entry go, and the entries the
  // screen showed before it, gathered there for the notification.
  struct ClearResult {
    bool cleared = false;
    std::vector<CookItem> before;
  };
  void clearEnded(bool cleared, std::vector<CookItem> before);
  // The table follows items_: at once while it is on screen, else when it next appears.
  void refreshTable();
  std::shared_ptr<kit::TableViewCell> headCell(kit::IndexPath ip);
  std::shared_ptr<kit::TableViewCell> ingredientCell(kit::IndexPath ip);
  std::shared_ptr<kit::TableViewCell> closingCell();
  std::shared_ptr<kit::TableViewCell> emptyCell();
  // Where the recipe is shown; kNotFound at once for one shownIds_ does not hold.
  std::size_t indexOf(const std::string& cbId) const;
  static void tellFailure(const std::string& message);
  // kUnreadableText, or in its place the file that did not read named with a fix the user can make:
  // the list's database when the store did not read, else its records' folder or the first record
  // of unreadIds_ whose file shows the fault.
  std::string unreadableText(bool storeUnread) const;
  // The records folder is away as a whole: what a failed removal says it failed for.
  static bool recordsAway();
  void requestFinished(kit::HttpRequest& request, std::weak_ptr<kit::ImageView> entrance);
  void requestFailed(kit::HttpRequest& request);

  std::deque<CookItem> items_;  // newest first; a deque, so that an add in front moves nothing
  // The ids of items_: an add or a removal from elsewhere learns whether its recipe is shown without
  // a walk over thousands of entries.
  std::unordered_set<std::string> shownIds_;
  bool unreadable_ = false;     // the last read of the store, or of a record on it, failed
  std::string unreadableText_;  // what the screen says of it
  bool notPutBack_ = false;     // the launch did not make the table again from the records
  bool loading_ = false;
  bool clearing_ = false;
  bool reloadAfterClear_ = false;  // the list changed elsewhere while a clear ran
  bool tableStale_ = false;
  kit::CancelFlag load_;
  std::unordered_set<std::string> unreadIds_;   // entries shown by their row alone: no archive read
  std::unordered_set<std::string> missingIds_;  // of those, the ones whose archive is surely not there
  bool missingTold_ = false;
  std::shared_ptr<kit::TableView> tableView_;
  std::unique_ptr<kit::Popover> popoverController_;
  // Addresses queued or downloaded (a failed one leaves again, so that a later ask can retry).
  std::unordered_set<std::string> imgsDownload_;
  std::unique_ptr<kit::NetworkQueue> queue_;
};
