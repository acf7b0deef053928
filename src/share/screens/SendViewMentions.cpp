// The share screen's mentions: the picker made once (half a second after the screen loads) and
// preloaded for each bound network, the "@" button that opens it over the networks switched on, and
// the picked friends spread into each network's mention list with a count badge on the button.

#include <algorithm>

#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/BadgeView.h"
#include "kit/ui/NavigationController.h"
#include "share/WeiboShared.h"
#include "share/atfriends/QQWeiboFriendShip.h"
#include "share/atfriends/RenrenFriendShip.h"
#include "share/atfriends/SinaWeiboFriendShip.h"
#include "share/atfriends/VanuFriendShip.h"
#include "share/atfriends/WeiboFriendViewCtl.h"
#include "share/screens/SendViewController.h"

namespace {

// Keeps the picker, the three mention lists, the label and the count badge in step.
// initWeiboFriendViewCtl and getFriends call one another, so either may come first; the stored
// picker ends the recursion. atFriendAction hands the picker the current uids and switches before
// pushing it, and returnFriends rebuilds lists, label and badge from the new picks instead of
// adding to the old. Picks are read through textOf, which turns a missing or non-text value into
// an empty string.
std::string textOf(const kit::Dictionary& entry, const char* key) {
  auto found = entry.find(key);
  return found != entry.end() && found->second.asString() ? *found->second.asString() : std::string();
}

}  // namespace

void SendViewController::initWeiboFriendViewCtl() {
  // Made once: a log-in that came first has made it already.
  if (weiBoFrient_) return;
  vanuFriends_.clear();
  sinaFriends_.clear();
  qqFriends_.clear();
  // The picker must be stored before the getFriends calls below, because getFriends calls back
  // here while weiBoFrient_ is null.
  weiBoFrient_ = std::make_shared<WeiboFriendViewCtl>();
  weiBoFrient_->setDelegate(this);
  const std::string vanuUid = kit::UserDefaults::standard().stringForKey("vanu_uid");
  if (!vanuUid.empty()) getFriends("VANU", vanuUid);
  if (shareInfo().at(kSina).on) getFriends("sina", shareInfo().at(kSina).uid);
  if (shareInfo().at(kTencent).on) getFriends("qq", shareInfo().at(kTencent).uid);
}

void SendViewController::getFriends(const std::string& partner, const std::string& uid) {
  if (!weiBoFrient_) initWeiboFriendViewCtl();
  WeiboFriendViewCtl& picker = *weiBoFrient_;
  auto setUid = [&] {
    if (partner == "VANU")
      picker.setVanuUid(uid);
    else if (partner == "sina")
      picker.setSinaUid(uid);
    else if (partner == "qq")
      picker.setQqUid(uid);
    else if (partner == "renren")
      picker.setRenrenUid(uid);
  };
  // A partner the picker already has an entry for, even an empty one, is marked done without
  // loading again.
  if (picker.allKeys().count(partner)) {
    picker.getFriendDone()[partner] = true;
    return;
  }
  picker.tbl_data_init(partner, uid);
  setUid();
  // Looked up again because tbl_data_init may have filled the list; an entry that is present but
  // empty still goes on to the fetcher.
  auto keys = picker.allKeys().find(partner);
  if (keys != picker.allKeys().end() && !keys->second.empty()) {
    picker.getFriendDone()[partner] = true;
    return;
  }
  // Nothing cached: the fetcher brings the list and tells the picker.
  static const std::vector<std::string> kNetworks{"VANU", "sina", "qq", "renren"};
  // The position in kNetworks is the number startFetcher takes: "sina" gives 1. An unknown partner
  // gives 4, the list's size, and returns with no fetch started.
  const auto index = std::find(kNetworks.begin(), kNetworks.end(), partner) - kNetworks.begin();
  if (index >= static_cast<long>(kNetworks.size())) return;
  picker.startFetcher(static_cast<int>(index));
  picker.getFriendDone()[partner] = false;
}

void SendViewController::atFriendAction() {
  const ShareInfo& sina = shareInfo().at(kSina);
  const ShareInfo& tencent = shareInfo().at(kTencent);
  const ShareInfo& vanu = shareInfo().at(kVanu);
  if (!sina.on && !tencent.on && !vanu.on) {
    kit::AlertView::make(kNothingBoundTitle, "", nullptr, "确定")->show();
    return;
  }
  // One network must be both bound and sharing: with Sina bound but its sharing off, and no other
  // bound, the first check passes and this one stops.
  if (!(sina.on && sina.sharing) && !(tencent.on && tencent.sharing) && !(vanu.on && vanu.sharing)) {
    kit::AlertView::make(kNothingOnTitle, "", nullptr, "确定")->show();
    return;
  }
  if (!weiBoFrient_) initWeiboFriendViewCtl();
  if (sina.on && sina.sharing && !sina.uid.empty()) weiBoFrient_->setSinaUid(sina.uid);
  if (tencent.on && tencent.sharing) weiBoFrient_->setQqUid(tencent.uid);
  // The picker is reused between openings, so all three switches are set each time, including
  // those now off.
  weiBoFrient_->setAtEnable(0, vanu.sharing, vanu.on);
  weiBoFrient_->setAtEnable(1, sina.sharing, sina.on);
  weiBoFrient_->setAtEnable(2, tencent.sharing, tencent.on);
  if (auto* navigation = navigationController())
    navigation->pushViewController(weiBoFrient_, true);
  else
    kit::logText(kit::LogLevel::Warning, "the share screen has no navigation stack to show the mention picker in");
}

void SendViewController::returnFriends(const std::vector<kit::Dictionary>& friends) {
  // Each count adds a new badge view, so the old one goes first or they would pile up on the
  // button.
  if (kit::View* badge = atFriendsButton_->viewWithTag(kBadgeTag)) badge->removeFromSuperview();
  vanuFriends_.clear();
  sinaFriends_.clear();
  qqFriends_.clear();
  // Runs before the empty check so that picking nobody also clears the label.
  showMentions(friends);
  if (friends.empty()) return;
  std::vector<std::string> names;
  if (weiBoFrient_)
    for (const auto& record : weiBoFrient_->allSelectFriends()) names.push_back(record->friend_name);
  WeiboShared::sharedData().setAtfriends(names);
  setAtFriendsCount(static_cast<int>(friends.size()));
  for (const kit::Dictionary& picked : friends) {
    const std::string partner = textOf(picked, "partner_name");
    if (partner == "VANU")
      vanuFriends_.push_back(picked);
    else if (partner == "sina")
      sinaFriends_.push_back(textOf(picked, "name"));
    else if (partner == "qq")
      qqFriends_.push_back(textOf(picked, "name"));
    // Friends of other networks are counted in the badge and mentioned nowhere.
  }
}

void SendViewController::setAtFriendsCount(int count) {
  const bool pad = kit::Device::isTablet();
  auto badge =
      std::make_shared<kit::BadgeView>(std::to_string(count), kit::Color::white(), kit::Color::rgb(212, 67, 85), true,
                                       kit::Color::white(), pad ? 1.0 : 0.9, false);
  badge->setTag(kBadgeTag);
  const kit::Rect size = badge->frame();
  const double width = atFriendsButton_->frame().width();
  // The badge sits half above the button. For a button 40 wide and a badge 20 by 20, y is -10, and
  // x is 30 on a tablet, half over the right edge, or 20 on a phone, flush with it.
  badge->setFrame(
      {pad ? width - size.width() / 2 : width - size.width(), -size.height() / 2, size.width(), size.height()});
  atFriendsButton_->addSubview(badge);
}

void SendViewController::showMentions(const std::vector<kit::Dictionary>& friends) {
  // Who the text will mention, beside the count: "@name" for each friend of a network that mentions.
  std::string line;
  for (const kit::Dictionary& picked : friends) {
    const std::string partner = textOf(picked, "partner_name");
    if (partner != "VANU" && partner != "sina" && partner != "qq") continue;
    // The first friend gets no leading space: picks A and B give "@A @B".
    line += (line.empty() ? "@" : " @") + textOf(picked, "name");
  }
  mentionsLabel_->setText(line);
  mentionsLabel_->setHidden(line.empty());
}
