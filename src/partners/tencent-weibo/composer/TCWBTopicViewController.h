#pragma once
// The post composer's topic picker: the user's recently used topics with a search box that filters
// them and offers the typed text itself as a new topic. A choice goes into the composer as
// "#topic#" and closes the picker.

#include <memory>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "partners/tencent-weibo/composer/UINoteView.h"

class TCWBRebroadcastMsgViewController;

class TCWBTopicViewController : public kit::ViewController,
                                public kit::TableViewDataSource,
                                public kit::TableViewDelegate,
                                public kit::SearchBarDelegate {
 public:
  TCWBTopicViewController() = default;

  // False for an empty list (the picker then shows none).
  bool setTopic(const std::vector<std::string>& topics);
  bool setRebroadcatstMsgViewController(TCWBRebroadcastMsgViewController* composer);

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() override;
  void showNoteView(const std::string& text);

  kit::TableView& tableView() { return *table_; }
  kit::SearchBar& searchBar() { return *searchBar_; }
  bool isSearching() const { return bSearching_; }

  // Table and search box.
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath path) override;
  void didSelectRow(kit::TableView&, kit::IndexPath path) override;
  void searchBarTextDidChange(kit::SearchBar&, const std::string& text) override;
  void searchBarCancelButtonClicked(kit::SearchBar&) override;

 private:
  const std::vector<std::string>& rows() const { return bSearching_ ? arrSearchedTopic_ : arrTopic_; }
  void close();

  std::vector<std::string> arrTopic_;
  std::vector<std::string> arrSearchedTopic_;
  bool bSearching_ = false;
  kit::Guarded<TCWBRebroadcastMsgViewController> rebroadcastviewController_;
  std::shared_ptr<kit::SearchBar> searchBar_;
  std::shared_ptr<kit::TableView> table_;
  std::shared_ptr<UINoteView> noteView_;
};
