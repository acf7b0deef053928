#pragma once
// The mention picker: one tab per network (Vanu, Sina Weibo, Tencent Weibo, Renren), each with the
// recently mentioned friends and all friends in letter sections with a side index; pull to refresh,
// avatars fetched in the background, confirm and back. A network whose fetch failed with nothing
// cached says so in place of its list, and a tap there fetches again. Friends come from the friend cache, filled by
// the fetchers when a tab has none or on a pull. The share screen makes one picker and keeps it, so
// ticks and loaded lists survive leaving and coming back.
//
// Threads: the screen and its lists live on the main thread. A finished fetch rebuilds that
// network's lists on a worker into new objects, which are swapped in on the main thread, so nothing
// the table draws from changes under it. The picks' write-back into the cache runs on a worker.

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/NetworkQueue.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/RefreshTableHeaderView.h"
#include "kit/ui/SectionIndexView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "share/atfriends/AvatarPictures.h"
#include "share/atfriends/FriendLists.h"
#include "share/atfriends/GetFriendShip.h"
#include "share/atfriends/WeiboFriend.h"

class WeiboFriendViewCtl : public kit::ViewController,
                           public kit::TableViewDataSource,
                           public kit::SectionIndexDataSource,
                           public kit::TableViewDelegate,
                           public kit::AlertViewDelegate {
 public:
  static constexpr const char* kSelectedTabKey = "config_weibof_friend_selected_idx";
  static constexpr const char* kUnboundAlert = "请绑定此微博!";
  static constexpr const char* kSwitchedOffAlert = "请打开此微博!";
  static constexpr const char* kLoadFailedText = "加载失败，点击重试";
  // A fetch that failed under a list already shown: the list stays, and this notice says so.
  static constexpr const char* kRefreshFailed = "好友列表刷新失败，显示的是上次的列表";
  static constexpr double kRefreshFailedSeconds = 2.0;
  static constexpr int kRecentTabTag = 5;
  static constexpr int kFollowedTabTag = 4;

  // `selectedFriends`: friends to tick when the screen shows (none: nothing pre-ticked).
  explicit WeiboFriendViewCtl(std::vector<FriendRecord> selectedFriends = {});
  ~WeiboFriendViewCtl() override;

  // Which networks may be shown: `enable` the account is switched on for this share, `share` it is bound.
  void setAtEnable(int index, bool enable, bool share);
  // Loads one network from the cache at once (the share screen's preload).
  void tbl_data_init(const std::string& network, const std::string& uid);
  // Starts the network's fetcher (shown or not) with this screen as its listener.
  void startFetcher(int index);

  void setVanuUid(std::string uid) { uids_[0] = std::move(uid); }
  void setSinaUid(std::string uid) { uids_[1] = std::move(uid); }
  void setQqUid(std::string uid) { uids_[2] = std::move(uid); }
  void setRenrenUid(std::string uid) { uids_[3] = std::move(uid); }
  const std::string& uidOf(int index) const { return uids_.at(static_cast<std::size_t>(index)); }
  void setQTokens(std::string key, std::string secret) {
    QTokenKey_ = std::move(key);
    QTokenSecret_ = std::move(secret);
  }

  const kit::Guarded<WeiboFriend>& delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<WeiboFriend> delegate) { delegate_ = delegate; }

  // What the share screen reads.
  const std::map<std::string, std::vector<std::string>>& allKeys() const { return allKeys_; }
  std::map<std::string, bool>& getFriendDone() { return getFriendDone_; }
  const std::vector<FriendRecord>& allSelectFriends() const { return allSelectFriends_; }
  const std::vector<FriendRecord>& recentFriends(const std::string& network) const;
  int default_idx() const { return default_idx_; }
  bool isRecentMode() const;
  bool freshing() const { return freshing_; }
  kit::TableView* table() const { return friend_tbl_.get(); }
  kit::RefreshTableHeaderView* refreshHeader() const { return refreshHeaderView_.get(); }
  // What shows in place of the list when its fetch failed (hidden otherwise).
  kit::View* retryView() const { return retryView_.get(); }
  kit::Button* networkTab(int index) const { return tabs_.at(static_cast<std::size_t>(index)).get(); }
  kit::Button* recentTab() const { return seg_ctl_selectedFriend_.get(); }
  kit::Button* followedTab() const { return seg_ctl_allFriend_.get(); }
  // Avatar downloads are queued or running.
  bool fetchingAvatars() const { return networkQueue_ && networkQueue_->requestsCount() > 0; }
  // The record shown at a row of the current list.
  FriendRecord recordAt(kit::IndexPath path) const;

  // The friend list kept in Documents/"friend_" + network + ".rtf": written first when `write`,
  // then read back; nothing when there is none.
  static std::optional<std::vector<FriendRecord>> sync_friend_selected_disk(const std::vector<FriendRecord>& list,
                                                                            const std::string& network, bool write);
  // The avatar folder (the cache's rule; nothing when it cannot be made).
  static std::optional<std::filesystem::path> getWeiboImgFolder();
  // Fills every network's recent list from the cache rows marked as mentioned.
  void tbl_data_init_select();

  // Screen actions.
  void seg_ctrl_change(int tag);
  void seg_ctrl_select_change(bool recent);
  void save();
  void cancel();
  // The finger let go at this offset (what the table's drag end reports).
  void releasePull(double offsetY);

  // ViewController.
  void loadView() override;
  void viewWillAppear(bool animated) override;

  // TableViewDataSource / TableViewDelegate.
  int numberOfSections(kit::TableView&) override;
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath path) override;
  std::vector<std::string> sectionIndexTitles(kit::TableView&) override;
  double heightForRow(kit::TableView&, kit::IndexPath) override;
  double heightForHeader(kit::TableView&, int section) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView&, int section) override;
  void didSelectRow(kit::TableView&, kit::IndexPath path) override;
  void scrollViewDidScroll(kit::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

 private:
  // The fetchers' listener: forwards to the screen.
  class FetchListener : public GetFriendShip {
   public:
    explicit FetchListener(WeiboFriendViewCtl& screen) : screen_(screen) {}
    void getFriendFinish(int index) override { screen_.getFriendFinish(index); }
    void getFriendErr(int index) override { screen_.getFriendErr(index); }

   private:
    WeiboFriendViewCtl& screen_;
  };

  void viewForPhone();
  void viewForPad();
  void buildTabs(bool pad);
  void refreshHeaderLoading();
  void refreshHeaderLoadDone();
  void getFriends(int index);
  void getFriendFinish(int index);
  void getFriendErr(int index);
  void tbl_init_finish();
  void showFetchFailure();
  void swapIn(const std::string& network, FriendLists lists);
  void seg_ctrl_setimg_i(int index);
  void seg_ctrl_select_setimg();
  void set_friend_selected(const std::vector<FriendRecord>& selected);
  void addObjectToAllSelectFriends(const FriendRecord& record);
  std::vector<kit::Dictionary> get_allfriends_selected();
  std::map<std::string, std::string> ownIds() const;
  const std::string& currentNetwork() const;
  const std::vector<FriendRecord>* sectionList(int section) const;
  void get_friend_image(const FriendRecord& record);
  void getPicFinished(kit::HttpRequest& request, const FriendRecord& record);
  void getPicFailed(const FriendRecord& record);
  bool isPad() const;

  std::vector<std::string> idx_partner_name_;
  int default_idx_ = 0;
  std::array<bool, 4> allFriendIdx_{};               // per network: the "followed" sub-tab is chosen
  std::map<int, std::pair<bool, bool>> enable_idx_;  // index -> (enable, share)
  bool needFresh_ = false;
  bool freshing_ = false;
  std::array<std::string, 4> uids_;
  std::string QTokenKey_, QTokenSecret_;
  std::vector<FriendRecord> selectedAtFriends_;
  std::vector<FriendRecord> allSelectFriends_;
  std::vector<FriendRecord> tmpAllSelectFriends_;
  std::map<std::string, std::vector<std::string>> allKeys_;
  std::map<std::string, std::map<std::string, std::vector<FriendRecord>>> allFriendData_;
  std::map<std::string, std::vector<FriendRecord>> allHadSelectedFriendData_;
  std::map<std::string, bool> getFriendDone_;
  std::array<bool, 4> fetchFailed_{};  // per network: its last fetch ended in a failure
  kit::Guarded<WeiboFriend> delegate_;

  std::shared_ptr<kit::TableView> friend_tbl_;
  std::shared_ptr<kit::RefreshTableHeaderView> refreshHeaderView_;
  std::shared_ptr<kit::View> retryView_;
  std::array<std::shared_ptr<kit::Button>, 4> tabs_;
  std::shared_ptr<kit::Button> seg_ctl_selectedFriend_;
  std::shared_ptr<kit::Button> seg_ctl_allFriend_;
  double markerWidth_ = 0;  // the sub-tabs' marker bars; 0: the button's width
  std::unique_ptr<kit::NetworkQueue> networkQueue_;
  AvatarPictures pictures_;
  FetchListener listener_{*this};
};
