#pragma once
// The favourites screen: the recipes kept with the detail screen's favourite button, newest first.
// A tap opens the recipe's detail from its favourites archive; "管理" switches to a management mode
// whose rows carry delete buttons, followed by a clear-all row. The root of the third phone tab and
// also pushed from the home screen ("MyCollectViewController").
//
// The list follows the store through "MyCollectChange" (posted by the detail screen), also while
// another tab is shown. It keeps what it has read: a change that names its recipe reads that
// favourite's row alone when it was kept, nothing when it was given up; one that names none, or one
// heard while the list is not read or not readable, reads the whole list again. The screen's own
// deletions change the store and its own list only, and a row leaves the list only once the store
// has let it go; otherwise the user is told. A deletion
// names its recipe by id, so a row that moved in the meantime cannot take another recipe with it.
// The first screenful is read at once, the rest on a worker, frames drawn meanwhile (the management
// mode waits for it). While a launch's pass over the favourites is under way (a clear a kill cut
// short, records without their row, a table made again), the list is read once that is done
// (store/LaterStartUpPasses.h), the screen saying meanwhile, while a table is made again, that the
// favourites are being put back. A clear runs on a worker: the favourites leave the screen at once
// and a panel says the clear is under way until it ends, the window drawing and taking input.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Background.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "store/CookDataBase.h"
#include "ui/ExButton.h"
#include "ui/RequestUIViewController.h"

// One row: the recipe name with an arrow (reuse identifier "myCell"), or with a delete button in
// front ("deleteCell").
class MyCollectCell : public kit::TableViewCell {
 public:
  static constexpr const char* kDeleteIdentifier = "deleteCell";

  MyCollectCell(kit::TableViewCellStyle style, std::string reuseIdentifier);

  kit::Label& cbName() { return *cbName_; }
  // The delete button of a management row (nullptr on a normal row); it carries the recipe's id.
  ExButton* deleteIcon() const { return deleteIcon_.get(); }
  kit::ImageView* rightIcon() const { return rightIcon_.get(); }
  bool canDelete() const { return canDelete_; }
  void setCanDelete(bool on) { canDelete_ = on; }

 private:
  std::shared_ptr<kit::Label> cbName_;
  std::shared_ptr<kit::ImageView> rightIcon_;
  std::shared_ptr<ExButton> deleteIcon_;
  bool canDelete_ = false;
};

class MyCollectViewController : public RequestUIViewController,
                                public kit::TableViewDataSource,
                                public kit::TableViewDelegate,
                                public kit::AlertViewDelegate {
 public:
  static constexpr const char* kNibName = "MyCollectViewController";
  static constexpr const char* kTitle = "我的收藏";
  static constexpr const char* kManageTitle = "管理";
  static constexpr const char* kDoneTitle = "确定";
  static constexpr const char* kClearAllText = "清空所有";
  static constexpr const char* kClearAllQuestion = "是否清空全部收藏?";
  static constexpr const char* kDeleteQuestion = "确定删除?";
  // The delete sheet's question for one recipe: "确定删除 <name> ?" (kDeleteQuestion without a name).
  static std::string deleteQuestion(const std::string& name) {
    return name.empty() ? kDeleteQuestion : "确定删除 " + name + " ?";
  }
  static constexpr const char* kViewChefCookbookTitle = "查看爱心菜谱";
  static constexpr const char* kDeleteFailed = "删除失败，请稍后再试";
  static constexpr const char* kClearFailed = "清空失败，请稍后再试";
  // The same when the records folder (Documents/favorite) is away as a whole: no wait will mend that.
  static constexpr const char* kDeleteFailedRecordsAway = "删除失败，收藏的记录文件夹（favorite）不见了，请放回后再试";
  static constexpr const char* kClearFailedRecordsAway = "清空失败，收藏的记录文件夹（favorite）不见了，请放回后再试";
  static constexpr const char* kUnreadable = "收藏无法读取，请检查文件的读写权限";
  // A favourite whose record is not in its folder (the folder read, the file not there): no right of
  // access is at fault, and only the user's deletion lets it go.
  static constexpr const char* kRecordMissing = "这道菜谱的收藏记录已不在，无法打开，可以删除这条收藏";
  static constexpr const char* kClearingText = "正在清空…";
  // Said in place of the list while a launch makes the favourites' table again from their records.
  static constexpr const char* kRestoringText = "正在恢复收藏…";
  // Said in place of an empty list when the launch could not make its table again from the
  // favourites' records (its alert said why): the favourites are not gone.
  static constexpr const char* kNotPutBackText = "收藏未能从记录中恢复，暂未列出（原因见启动时的提示）";
  // The favourites read on the main thread when the list is read: a screenful and more.
  static constexpr std::size_t kReadAtOnce = 24;
  static constexpr const char* kIdKey = "cbId";
  static constexpr double kRowHeight = 44;

  explicit MyCollectViewController(std::string nibName = kNibName);
  ~MyCollectViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

  const std::vector<FavouriteRow>& items() const { return items_; }
  // The last read of the store failed: the screen says so in place of the list.
  bool unreadable() const { return unreadable_; }
  bool notPutBack() const { return notPutBack_; }
  bool isEditableMode() const { return isEditableMode_; }
  kit::TableView& tableView() { return *tableView_; }
  // The list is not shown yet (the launch's pass awaited) or a clear is under way.
  bool busy() const { return waiting_ || clearing_; }
  // The favourites past the first screenful are still being read on a worker.
  bool loading() const { return loading_; }
  bool clearing() const { return clearing_; }

  // Actions.
  void goBack();
  void manage();
  void manageDone();
  virtual void onViewChefCookBook();
  void onClear() {}
  // The delete button of a management row: asks before deleting its recipe.
  void deleteTapped(kit::Control& sender);
  // The whole list is read again and shown.
  void MyCollectDidChange();
  // "MyCollectChange": only the recipe it names changes, when it names one (see above).
  void favouriteChanged(const kit::Notification& note);
  void delayToReloadData();

  // Table.
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath ip) override;
  // Every row of the list is as high as the first: fifty thousand favourites are laid out as ten.
  double heightOfEveryRow(kit::TableView& table, int section) override;
  bool shouldHighlightRow(kit::TableView&, kit::IndexPath ip) override;
  void didSelectRow(kit::TableView&, kit::IndexPath ip) override;

  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;
  void actionSheetClickedButton(kit::ActionSheet& sheet, int buttonIndex) override;

 protected:
  // What the tablet favourites share: the list, the table, the mode and the store deletion.
  std::vector<FavouriteRow>& mutableItems() { return items_; }
  void setEditableMode(bool on) { isEditableMode_ = on; }
  // Deletes the favourite from the store and then from the list, and calls `removed` with the row it
  // had; at once, or once what holds the store lets go of it (store/StoreWriteLock.h). The user is
  // told when the store kept it; nothing is done when the list no longer holds it.
  void removeFavourite(const std::string& cbId, std::function<void(int row)> removed);
  // Pushes the favourite's archived recipe; nothing when its archive is gone or unreadable.
  void openFavourite(const std::string& cbId);
  void removeRightButton();
  // What the screen shows in place of the list when the store cannot be read.
  std::shared_ptr<kit::TableViewCell> unreadableCell(kit::TableView& table, double fontSize);
  std::shared_ptr<kit::TableViewCell> notPutBackCell(kit::TableView& table, double fontSize);
  // Shows the list as it now stands after a change, once the view is loaded.
  virtual void showChangedList();
  // A launch makes the favourites' table again and the list waits for it: the screen says so in
  // place of the list, in one row as tall as the empty state's (restoringCell).
  bool restoring() const;
  std::shared_ptr<kit::TableViewCell> restoringCell(kit::TableView& table, double fontSize);

 private:
  std::shared_ptr<kit::TableViewCell> editableCell(kit::IndexPath ip);
  std::shared_ptr<kit::TableViewCell> unEditableCell(kit::IndexPath ip);
  std::shared_ptr<kit::TableViewCell> emptyListCell();
  void editableDidSelect(kit::IndexPath ip);
  void unEditableDidSelect(kit::IndexPath ip);
  void askToDelete(const std::string& cbId);
  void deleteFavourite(const std::string& cbId);
  void clearAll();
  void clearEnded(bool cleared);
  void showManageButton();
  // Reads the list from the store, the first screenful here and the rest on a worker; one alert when
  // it cannot be read.
  void readFavourites();
  void restRead(std::optional<std::vector<FavouriteRow>> all);
  void endRead(bool readFailed);
  std::shared_ptr<kit::TableViewCell> noticeCell(kit::TableView& table, const char* identifier, const char* text,
                                                 double fontSize);
  static void tellFailure(const std::string& message);
  // kUnreadable, or in its place the favourites' file (the database, else the records' folder) named
  // with a fix the user can make, where it shows one.
  static std::string unreadableText();
  // The records folder is away as a whole: what a failed removal says it failed for.
  static bool recordsAway();

  std::vector<FavouriteRow> items_;
  bool unreadable_ = false;
  std::string unreadableText_ = kUnreadable;  // what the screen says of it
  bool notPutBack_ = false;                   // the launch did not make the table again from the records
  // The favourites were listed while their records folder was away, and the user told so.
  bool recordsAwayTold_ = false;
  std::shared_ptr<kit::TableView> tableView_;
  bool isEditableMode_ = false;
  bool waiting_ = false;  // for the launch's pass
  bool loading_ = false;  // the rest of the list on a worker
  kit::CancelFlag load_;
  bool clearing_ = false;
  bool reloadAfterClear_ = false;           // the favourites changed elsewhere while a clear ran
  std::vector<FavouriteRow> clearedItems_;  // what a clear under way took off the screen
  double laidOutTableHeight_ = 0;
};
