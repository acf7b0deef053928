/*
 * Drives the mention picker: it chooses a network tab, loads that network's friends, tracks who is
 * ticked and hands the picks back. default_idx_ is the current network, and names, user ids, modes
 * and failure flags are all looked up by the same index. getFriends starts a load, and a fetch
 * comes back through getFriendFinish or getFriendErr, while freshing_ keeps a second load from
 * starting. Records are shared pointers, so a flag set on one shows in whichever lists hold it.
 */
#include "share/atfriends/WeiboFriendViewCtl.h"

#include <algorithm>

#include "kit/Background.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "share/atfriends/CustomFriendCell.h"
#include "share/atfriends/FriendCacheStore.h"
#include "share/atfriends/QQWeiboFriendShip.h"
#include "share/atfriends/RenrenFriendShip.h"
#include "share/atfriends/SinaWeiboFriendShip.h"
#include "share/atfriends/VanuFriendShip.h"
#include "ui/MyBarButtonItem.h"

namespace {

constexpr double kLoadingInset = 60;
constexpr double kPullTrigger = -65;
constexpr double kPullingOffset = -75;

// recentFriends returns a reference to this for an unknown network, so it must outlive the call.
const std::vector<FriendRecord> kNoRecords;

}  // namespace

WeiboFriendViewCtl::WeiboFriendViewCtl(std::vector<FriendRecord> selectedFriends)
    : idx_partner_name_(DBOper::networkNames()), selectedAtFriends_(std::move(selectedFriends)) {
  for (const std::string& network : idx_partner_name_) allHadSelectedFriendData_[network];
  navigationItem().setTitleView(MyBarButtonItem::titleView("请选择要@的人"));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { cancel(); }));
  // The phone shows the "_ipad" pictures and the tablet the plain ones: the pairing the app has always had.
  const bool pad = isPad();
  navigationItem().setRightBarButtonItem(MyBarButtonItem::create(
      kit::imageNamed(pad ? "at_yes.png" : "at_yes_ipad.png"),
      kit::imageNamed(pad ? "at_yes_over.png" : "at_yes_over_ipad.png"), std::string(), {44, 44}, lifeGuard(),
      [this] { save(); }, MyBarButtonItem::kRightButton));
}

WeiboFriendViewCtl::~WeiboFriendViewCtl() {
  if (networkQueue_) networkQueue_->cancelAll();
  // The fetchers may outlive the screen: they must not call it any more.
  for (FriendFetcher* fetcher :
       std::initializer_list<FriendFetcher*>{VanuFriendShip::current(), SinaWeiboFriendShip::current(),
                                             QQWeiboFriendShip::current(), RenrenFriendShip::current()})
    if (fetcher) fetcher->setDelegate(nullptr);
}

bool WeiboFriendViewCtl::isPad() const { return kit::Device::isTablet(); }

// The pair keeps enable first and share second. seg_ctrl_change answers a missing share with the
// unbound alert and a missing enable with the switched-off alert.
void WeiboFriendViewCtl::setAtEnable(int index, bool enable, bool share) { enable_idx_[index] = {enable, share}; }

const std::string& WeiboFriendViewCtl::currentNetwork() const {
  return idx_partner_name_.at(static_cast<std::size_t>(default_idx_));
}

const std::vector<FriendRecord>& WeiboFriendViewCtl::recentFriends(const std::string& network) const {
  auto found = allHadSelectedFriendData_.find(network);
  return found == allHadSelectedFriendData_.end() ? kNoRecords : found->second;
}

// allFriendIdx_ is true for the full list, and each network has its own entry, so changing tabs
// can change the mode as well.
bool WeiboFriendViewCtl::isRecentMode() const { return !allFriendIdx_.at(static_cast<std::size_t>(default_idx_)); }

// ---- loading ---------------------------------------------------------------------------------

void WeiboFriendViewCtl::swapIn(const std::string& network, FriendLists lists) {
  // The three are replaced together because sectionList goes from allKeys_ to allFriendData_; keys
  // from one load with sections from another would give headers without rows.
  allHadSelectedFriendData_[network] = std::move(lists.recent);
  allKeys_[network] = std::move(lists.keys);
  allFriendData_[network] = std::move(lists.sections);
}

// Loads the cached rows of one account. A failed read leaves the lists alone; getFriends notices
// that the keys are still empty and goes on to fetch.
void WeiboFriendViewCtl::tbl_data_init(const std::string& network, const std::string& uid) {
  auto rows = DBOper::get_friends(network + "_" + uid);
  if (!rows) return;
  swapIn(network, FriendLists::fromRows(network, *rows));
}

void WeiboFriendViewCtl::refreshHeaderLoading() {
  // Set before showFetchFailure, which hides the notice while a load runs, and before the early
  // return, so the load counts as running even when the views are not built.
  freshing_ = true;
  showFetchFailure();
  if (!refreshHeaderView_ || !friend_tbl_) return;
  refreshHeaderView_->setState(kit::RefreshState::Loading);
  kit::View::animate(0.2, [this] {
    kit::EdgeInsets inset = friend_tbl_->contentInset();
    inset.top = kLoadingInset;
    friend_tbl_->setContentInset(inset);
  });
}

// Ends the loading state, whatever the outcome. Both flags fall before showFetchFailure, which
// would otherwise still see a running load and keep the notice hidden.
void WeiboFriendViewCtl::refreshHeaderLoadDone() {
  needFresh_ = false;
  freshing_ = false;
  showFetchFailure();
  if (!refreshHeaderView_ || !friend_tbl_) return;
  refreshHeaderView_->endLoading(*friend_tbl_);
}

// A failed fetch with nothing loaded would leave a blank list, which reads as "no friends": the
// notice says it failed instead. While a load runs the header shows it.
void WeiboFriendViewCtl::showFetchFailure() {
  if (!retryView_) return;
  // The notice needs all three: the current network's last fetch failed, no load is running, and
  // there are no keys. A failure on another network stays recorded and shows once its tab is
  // chosen.
  const bool failed =
      fetchFailed_.at(static_cast<std::size_t>(default_idx_)) && !freshing_ && allKeys_[currentNetwork()].empty();
  retryView_->setHidden(!failed);
}

void WeiboFriendViewCtl::tbl_init_finish() {
  refreshHeaderLoadDone();
  if (friend_tbl_) friend_tbl_->reloadData();
}

// Looks in three places in turn: the lists in memory, the cached rows, then the network.
// needFresh_, set by a pull, skips the first two. The first two finish before this returns; after
// startFetcher the loading state stays on until the answer arrives.
void WeiboFriendViewCtl::getFriends(int index) {
  if (freshing_) return;
  const std::string& network = idx_partner_name_.at(static_cast<std::size_t>(index));
  if (!allKeys_[network].empty() && !needFresh_) {
    refreshHeaderLoadDone();
    if (friend_tbl_) friend_tbl_->reloadData();
    return;
  }
  refreshHeaderLoading();
  if (!needFresh_) {
    if (index == atfriends::kVanuIndex) kit::logText(kit::LogLevel::Debug, "init");
    tbl_data_init(network, uids_.at(static_cast<std::size_t>(index)));
    // Keys present after tbl_data_init mean that the cache had friends, so no request is made.
    if (!allKeys_[network].empty()) return tbl_init_finish();
  }
  if (index == atfriends::kVanuIndex) kit::logText(kit::LogLevel::Debug, "getfriend");
  startFetcher(index);
}

void WeiboFriendViewCtl::startFetcher(int index) {
  if (index < 0 || index >= static_cast<int>(fetchFailed_.size())) return;
  // The old failure is forgotten as the new attempt starts; the callbacks set it again if this one
  // fails too.
  fetchFailed_.at(static_cast<std::size_t>(index)) = false;
  showFetchFailure();
  // The fetchers are given the guarded listener_, not the screen itself.
  const kit::Guarded<GetFriendShip> me(&listener_);
  switch (index) {
    case atfriends::kVanuIndex:
      return VanuFriendShip::shareInstant(me).getFriends(uids_[0]);
    case atfriends::kSinaIndex:
      return SinaWeiboFriendShip::shareInstant(me).getSinaWeiboFriends();
    case atfriends::kQqIndex:
      return QQWeiboFriendShip::shareInstant(me, uids_[2])
          .getFriends(QTokenKey_, QTokenSecret_, QQWeiboFriendShip::kPageSize, 0);
    case atfriends::kRenrenIndex:
      return RenrenFriendShip::shareInstant(me).getRenrenFriends("1", "10000");
    default:
      return;
  }
}

// Merges a finished fetch into the screen in two steps. The first function works on copies of the
// ids, recent friends and key, and captures no this; the members change in the second one, which
// is tied to lifeGuard().
void WeiboFriendViewCtl::getFriendFinish(int index) {
  if (index < 0 || index >= static_cast<int>(idx_partner_name_.size())) return;
  const std::string network = idx_partner_name_[static_cast<std::size_t>(index)];
  // The fetch's import has just cleared the network's marks: write the recent list back first.
  std::vector<FriendWrapper> recent;
  for (const FriendRecord& record : recentFriends(network)) recent.push_back(*record);
  const std::string key = network + "_" + uids_.at(static_cast<std::size_t>(index));
  kit::runInBackground<std::optional<FriendLists>>(
      lifeGuard(),
      [ids = ownIds(), recent = std::move(recent), key, network](const kit::CancelFlag&) mutable {
        // Has to come before get_friends, so that the rows read back already carry the marks.
        DBOper::import_select_friends(ids, recent);
        auto rows = DBOper::get_friends(key);
        return rows ? std::optional(FriendLists::fromRows(network, *rows)) : std::nullopt;
      },
      [this, network, index](std::optional<FriendLists> lists) {
        if (lists)
          swapIn(network, std::move(*lists));
        else
          fetchFailed_.at(static_cast<std::size_t>(index)) = true;  // the cache could not be read back
        getFriendDone_[network] = true;
        if (getFriendDone_[currentNetwork()])
          tbl_init_finish();
        else if (!lists)
          refreshHeaderLoadDone();
      });
}

// Every ending of a fetch ends the loading state, failures included; a failure is told where the
// network's list would be, or, under a list already shown (kept from an earlier fetch), in a notice
// that says the list was not brought up to date.
void WeiboFriendViewCtl::getFriendErr(int index) {
  if (index >= 0 && index < static_cast<int>(fetchFailed_.size()))
    fetchFailed_.at(static_cast<std::size_t>(index)) = true;
  // The notice appears just when the failed network is the one on screen and has a list; a failure
  // elsewhere is recorded without a word.
  if (index == default_idx_ && !allKeys_[currentNetwork()].empty())
    kit::ProgressHud::dismissWithError(kRefreshFailed, kRefreshFailedSeconds);
  refreshHeaderLoadDone();
}

std::map<std::string, std::string> WeiboFriendViewCtl::ownIds() const {
  std::map<std::string, std::string> ids;
  // Names and ids are paired by position, so uids_ must keep the order of idx_partner_name_.
  for (std::size_t i = 0; i < idx_partner_name_.size(); ++i) ids[idx_partner_name_[i]] = uids_[i];
  return ids;
}

// ---- showing ---------------------------------------------------------------------------------

void WeiboFriendViewCtl::viewWillAppear(bool) {
  // Usable means both switched on and bound. An index that was never set is not usable.
  auto usable = [this](int index) {
    auto found = enable_idx_.find(index);
    return found != enable_idx_.end() && found->second.first && found->second.second;
  };
  // Starts from the first usable network, and the saved tab overrides it if it is still usable. If
  // 1 is the first usable one, a saved 3 that is usable gives 3, while a saved 2 that is not gives
  // 1. With none usable it stays 0.
  int tab = 0;
  for (const auto& [index, flags] : enable_idx_) {
    if (usable(index)) {
      tab = index;
      break;
    }
  }
  auto& defaults = kit::UserDefaults::standard();
  if (defaults.hasValue(kSelectedTabKey)) {
    const int saved = static_cast<int>(defaults.integerForKey(kSelectedTabKey));
    if (usable(saved)) tab = saved;
  }
  // Other methods index with default_idx_ through at(), which throws out of range, so a bad value
  // falls back to 0 here.
  default_idx_ = tab >= 0 && tab < static_cast<int>(idx_partner_name_.size()) ? tab : 0;
  seg_ctrl_setimg_i(default_idx_);
  seg_ctrl_select_setimg();
  getFriends(default_idx_);
  // Runs after getFriends because it can mark just the records already loaded. The copy taken next
  // is what cancel() goes back to.
  set_friend_selected(selectedAtFriends_);
  tmpAllSelectFriends_ = allSelectFriends_;
}

// Finds the loaded records whose friend_uid equals that of a given one. The loaded record, not the
// given one, joins the picks, so later ticks in the list act on the same object.
void WeiboFriendViewCtl::set_friend_selected(const std::vector<FriendRecord>& selected) {
  if (selected.empty()) return;
  for (auto& [network, sections] : allFriendData_) {
    for (auto& [key, records] : sections) {
      for (const FriendRecord& record : records) {
        for (const FriendRecord& given : selected) {
          if (given->friend_uid != record->friend_uid) continue;
          record->is_selected = true;
          addObjectToAllSelectFriends(record);
        }
      }
    }
  }
  if (friend_tbl_) friend_tbl_->reloadData();
}

// Keeps the picks unique by friend_uid: a second record with the same id is not added.
void WeiboFriendViewCtl::addObjectToAllSelectFriends(const FriendRecord& record) {
  const bool known = std::any_of(allSelectFriends_.begin(), allSelectFriends_.end(),
                                 [&](const FriendRecord& r) { return r->friend_uid == record->friend_uid; });
  if (!known) allSelectFriends_.push_back(record);
}

void WeiboFriendViewCtl::seg_ctrl_change(int tag) {
  auto found = enable_idx_.find(tag);
  kit::log(kit::LogLevel::Debug, "string %d %s", tag, found == enable_idx_.end() ? "(none)" : "(set)");
  // Binding is tested first, so a network neither bound nor switched on gets the unbound alert.
  // Both refusals leave the current tab as it is.
  if (found == enable_idx_.end() || !found->second.second) {
    kit::AlertView::make(kUnboundAlert, "", this, "确定")->show();
    return;
  }
  if (!found->second.first) {
    kit::AlertView::make(kSwitchedOffAlert, "", this, "确定")->show();
    return;
  }
  if (tag == default_idx_) return;
  default_idx_ = tag;
  auto& defaults = kit::UserDefaults::standard();
  // viewWillAppear reads this back to open on the same tab next time.
  defaults.set(kSelectedTabKey, kit::Value(tag));
  (void)defaults.synchronize();
  seg_ctrl_setimg_i(tag);
  seg_ctrl_select_setimg();
  // Needed before getFriends, which returns at once while another load runs; the table would
  // otherwise keep showing the previous network.
  if (friend_tbl_) friend_tbl_->reloadData();
  getFriends(default_idx_);
  // For the same reason the notice is worked out again here, now for the new network.
  showFetchFailure();
}

void WeiboFriendViewCtl::seg_ctrl_select_change(bool recent) {
  // Changes the mode of the current network alone.
  allFriendIdx_.at(static_cast<std::size_t>(default_idx_)) = !recent;
  seg_ctrl_select_setimg();
  if (friend_tbl_) friend_tbl_->reloadData();
  getFriends(default_idx_);
}

// ---- confirm and back ------------------------------------------------------------------------

std::vector<kit::Dictionary> WeiboFriendViewCtl::get_allfriends_selected() {
  // Confirms the picks and moves them to the front of their networks' recent lists. With recents
  // A, B, C and picks C, then D, C is taken out and put first (C, A, B), and D goes before it: D,
  // C, A, B.
  std::vector<kit::Dictionary> picked;
  for (const FriendRecord& record : allSelectFriends_) {
    // From here on the tick counts as confirmed; a later cancel() returns to this value.
    record->save_selected = record->is_selected;
    auto& recent = allHadSelectedFriendData_[record->partner_name];
    if (record->has_been_selected) std::erase(recent, record);
    record->has_been_selected = true;
    // The erase above compares pointers, this check ids: another record of the same friend already
    // in the list keeps its place and no second one is added.
    const bool listed = std::any_of(recent.begin(), recent.end(),
                                    [&](const FriendRecord& r) { return r->friend_uid == record->friend_uid; });
    if (!listed) recent.insert(recent.begin(), record);
    picked.push_back(record->toDictionary(record->partner_name));
  }
  return picked;
}

void WeiboFriendViewCtl::save() {
  // Must come before the copies below are made, since it sets the flags that are written with
  // them.
  const std::vector<kit::Dictionary> picked = get_allfriends_selected();
  std::vector<FriendWrapper> toWrite;
  for (const FriendRecord& record : allSelectFriends_) toWrite.push_back(*record);
  // Owns its copies and captures no this, so the write can finish after the screen has been
  // popped.
  kit::runDetached(
      [ids = ownIds(), toWrite = std::move(toWrite)]() mutable { DBOper::import_select_friends(ids, toWrite); });
  // The listener hears the result before the pop, which may release this screen.
  if (WeiboFriend* listener = delegate_.get()) listener->returnFriends(picked);
  if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void WeiboFriendViewCtl::cancel() {
  // Two lists are needed: a friend ticked since the screen appeared is in the first alone, one
  // unticked since then in the second alone. Both return to their last confirmed state.
  for (const FriendRecord& record : allSelectFriends_) record->is_selected = record->save_selected;
  for (const FriendRecord& record : tmpAllSelectFriends_) record->is_selected = record->save_selected;
  allSelectFriends_ = tmpAllSelectFriends_;
  if (auto* navigation = navigationController()) navigation->popViewController(true);
}

// ---- pull to refresh -------------------------------------------------------------------------

void WeiboFriendViewCtl::scrollViewDidScroll(kit::ScrollView& scrollView) {
  // While a load runs the header shows Loading, and scrolling must not overwrite that state.
  if (!refreshHeaderView_ || freshing_) return;
  const double y = scrollView.contentOffset().y;
  const kit::RefreshState state = refreshHeaderView_->state();
  // Pulling down to -80 turns Normal into Pulling; sliding back to -40 turns it back. At exactly
  // -75 neither branch applies and the state stays.
  if (state == kit::RefreshState::Pulling && y > kPullingOffset && y < 0)
    refreshHeaderView_->setState(kit::RefreshState::Normal);
  else if (state == kit::RefreshState::Normal && y < kPullingOffset)
    refreshHeaderView_->setState(kit::RefreshState::Pulling);
}

void WeiboFriendViewCtl::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool) {
  releasePull(scrollView.contentOffset().y);
}

void WeiboFriendViewCtl::releasePull(double offsetY) {
  // Offsets grow more negative the further the list is pulled: a release at -50 does nothing, one
  // at -65 or -90 reloads.
  if (offsetY > kPullTrigger || freshing_) return;
  // Makes getFriends pass over the memory and the cache, which would otherwise answer without a
  // request.
  needFresh_ = true;
  // The picks of every network go before the lists come back.
  for (const FriendRecord& record : allSelectFriends_) {
    // The confirmed tick goes as well, or cancel() could bring it back through
    // tmpAllSelectFriends_.
    record->save_selected = false;
    record->is_selected = false;
  }
  allSelectFriends_.clear();
  getFriends(default_idx_);
  // Redraws the rows without their ticks while the fetch is still on its way.
  if (friend_tbl_) friend_tbl_->reloadData();
}
