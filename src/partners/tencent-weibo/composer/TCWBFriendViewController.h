#pragma once
// The post composer's friend picker: the cached mutual follows under the first letter of their
// nicknames, the intimate friends in a section of their own on top, and a search box that matches
// typed letters or Chinese characters against the nicknames' initials. A choice goes into the
// composer as "@name " and closes the picker.

#include <memory>
#include <string>
#include <vector>

#include <map>

#include "kit/Guarded.h"
#include "kit/Image.h"
#include "kit/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "partners/tencent-weibo/composer/UINoteView.h"

class TCWBRebroadcastMsgViewController;
class UITableViewFriendCell;

// One letter section of the picker.
struct TCWBFriendSection {
  std::string index;  // "常用联系人", "#" or "A".."Z"
  std::vector<kit::Dictionary> indexFriend;
};

class TCWBFriendViewController : public kit::ViewController,
                                 public kit::TableViewDataSource,
                                 public kit::TableViewDelegate,
                                 public kit::SearchBarDelegate {
 public:
  static constexpr const char* kIntimateSection = "常用联系人";

  TCWBFriendViewController() = default;

  bool setUserName(const std::string& name);
  bool setRebroadcatstMsgViewController(TCWBRebroadcastMsgViewController* composer);
  // Builds the search corpus and the sections from the two cached lists.
  bool setFriend(const kit::Array& mutual, const kit::Array& intimate);

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() override;
  void onButtonBack();
  void showNoteView(const std::string& text);

  const std::vector<TCWBFriendSection>& sections() const { return arrIndexFriend_; }
  const std::vector<kit::Dictionary>& searchResult() const { return arrSearchFriend_; }
  std::vector<std::string> sectionIndexTitles() const;
  kit::TableView& tableView() { return *table_; }
  kit::SearchBar& searchBar() { return *searchBar_; }
  bool isSearching() const { return bSearchFriend_; }

  // True when the URL is empty, the queue is missing or already holds it.
  static bool isLoadingHead(const std::string& url, const std::vector<std::string>* queue);
  // The initials of a nickname, one letter per character ("#" for anything but a letter or a
  // Chinese character).
  static std::string initialsOf(const std::string& nick);

  // Table and search box.
  int numberOfSections(kit::TableView&) override;
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath path) override;
  double heightForRow(kit::TableView&, kit::IndexPath) override { return 55; }
  double heightForHeader(kit::TableView&, int section) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView&, int section) override;
  void didSelectRow(kit::TableView&, kit::IndexPath path) override;
  void scrollViewWillBeginDragging(kit::ScrollView&) override;
  void scrollViewDidEndDragging(kit::ScrollView&, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(kit::ScrollView&) override;
  void searchBarTextDidBeginEditing(kit::SearchBar&) override;
  void searchBarTextDidChange(kit::SearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(kit::SearchBar&) override;
  void searchBarCancelButtonClicked(kit::SearchBar&) override;

 private:
  const kit::Dictionary& recordAt(kit::IndexPath path) const;
  std::shared_ptr<kit::TableViewCell> createFriendCell(kit::TableView& table, const kit::Dictionary& record);
  void loadHeadForOnScreen();
  void showHead(UITableViewFriendCell& cell, const kit::Dictionary& record, bool download);
  void endSearchEditing();
  void close();

  std::vector<kit::Dictionary> arrFriend_;
  std::vector<TCWBFriendSection> arrIndexFriend_;
  std::vector<kit::Dictionary> arrSearchFriend_;
  bool bSearchFriend_ = false;
  std::string strUserName_;
  kit::Guarded<TCWBRebroadcastMsgViewController> rebroadcastviewController_;
  std::vector<kit::Dictionary> arrMutualFriend_;
  std::vector<kit::Dictionary> arrIntimateFriend_;
  std::shared_ptr<kit::SearchBar> searchBar_;
  std::shared_ptr<kit::TableView> table_;
  std::shared_ptr<kit::View> dimming_;
  std::shared_ptr<UINoteView> noteView_;
  // Avatars decoded while the picker is open, by head URL.
  std::map<std::string, kit::Image> friendPortrait_;
};
