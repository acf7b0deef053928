// The share screen's accounts: an unbound network's tap logs in through its partner binding (the
// community through the quick composer's log-in), a bound one's button held 1.5 s offers to unbind.
// Tokens stay with the bindings and the keychain; the records carry none.

#include <algorithm>

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Window.h"
#include "share/AccountsJudgedAgain.h"
#include "share/ShareInfoDao.h"
#include "share/atfriends/WeiboFriendViewCtl.h"
#include "share/screens/SendViewController.h"
#include "share/send/ShareAccountChanges.h"
#include "ui/MyBarButtonItem.h"

namespace {

// The alert tag of each network's unbinding question, by ShareIndex (WeChat has none).
int unbindTag(int index) {
  switch (index) {
    case SendViewController::kSina:
      return SendViewController::kUnbindSinaTag;
    case SendViewController::kTencent:
      return SendViewController::kUnbindTencentTag;
    case SendViewController::kQZone:
      return SendViewController::kUnbindQZoneTag;
    case SendViewController::kVanu:
      return SendViewController::kUnbindVanuTag;
    default:
      return 0;
  }
}

void removeLongPresses(kit::View& button) {
  for (const auto& recogniser : button.gestureRecognizers())
    if (dynamic_cast<kit::LongPressGestureRecognizer*>(recogniser.get()))
      button.removeGestureRecognizer(recogniser.get());
}

}  // namespace

// ---- the community -----------------------------------------------------------------------------------

void SendViewController::vanuLoginPhone() {
  kit::Window* window = view().window();
  if (!window) window = kit::Window::keyWindow();
  if (!window) return;
  composer_ = BlogQuickSendViewController::create(BlogQuickSendViewController::kVanuLogIn, "", this);
  composer_->showOver(*window);
}

void SendViewController::vanuLoginForPad() {
  composer_ = BlogQuickSendViewController::create(BlogQuickSendViewController::kVanuLogIn, "", this);
  composer_->view().setFrame({0, 0, 540, 550});
  view().addSubview(composer_->view().shared_from_this());
}

void SendViewController::vanuDidLogin(const std::string& userId) {
  // The composer stored the log-in; the record here follows it.
  ShareInfo record = ShareInfoDao().autoLoadShareInfo("vanu");
  record.uid = userId;
  record.authType = "xauth";
  record.on = record.sharing = true;
  if (!storeShareRecord(kVanu, std::move(record))) return;
  addGestureRecognizer(kVanu);
  if (userId.empty()) return;
  if (weiBoFrient_) weiBoFrient_->setVanuUid(userId);
  getFriends("VANU", userId);
}

void SendViewController::removeBlogQuickSendView(BlogQuickSendViewController& composer) {
  composer.setDelegate(nullptr);
  composer.removeView();
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("分享")));
  // Let go on the next turn of the loop: the composer is still running the call that asked.
  if (&composer == composer_.get()) kit::runOnMain(lifeGuard(), [held = std::move(composer_)] {});
}

// ---- the partner networks ----------------------------------------------------------------------------

void SendViewController::sinaLogin() {
  PartnerAccounts::logIn(PartnerAccount::Sina, *this,
                         {.succeeded = [this](const PartnerSession& s, const ShareInfo& r) { sinaweiboDidLogIn(s, r); },
                          .failed = [this](const PartnerLogInFailure& f) { partnerLogInFailed(f); },
                          .expired = [this](const ShareInfo& r) { sinaweiboAccessTokenInvalidOrExpired(r); }});
}

void SendViewController::partnerLogInFailed(const PartnerLogInFailure& failure) {
  kit::log(kit::LogLevel::Info, "partner log-in ended: %s", failure.cancelled ? "cancelled" : failure.reason.c_str());
  // The record was never touched: the button still shows the network unbound.
  PartnerAccounts::tellLogInFailure(failure);
}

void SendViewController::showStoredRecord(int index, const ShareInfo& record) {
  shareInfo_.at(static_cast<std::size_t>(index)) = record;
  showRecord(index);
}

void SendViewController::sinaweiboDidLogIn(const PartnerSession& session, const ShareInfo& record) {
  showStoredRecord(kSina, record);
  addGestureRecognizer(kSina);
  if (weiBoFrient_) weiBoFrient_->setSinaUid(session.userId);
  getFriends("sina", session.userId);
}

void SendViewController::sinaweiboAccessTokenInvalidOrExpired(const ShareInfo& record) {
  kit::AlertView::make("API调用失败", "授权已过期，请重新登录授权后，再分享！", nullptr, "确定")->show();
  showStoredRecord(kSina, record);
}

void SendViewController::qqLogin() {
  PartnerAccounts::logIn(PartnerAccount::TencentWeibo, *this,
                         {.succeeded = [this](const PartnerSession&, const ShareInfo& r) { successLogin(r); },
                          .failed = [this](const PartnerLogInFailure& f) { partnerLogInFailed(f); }});
}

void SendViewController::successLogin(const ShareInfo& record) {
  showStoredRecord(kTencent, record);
  addGestureRecognizer(kTencent);
  if (weiBoFrient_) weiBoFrient_->setQqUid(record.uid);
  getFriends("qq", record.uid);
}

void SendViewController::qqZoneLogin() {
  PartnerAccounts::logIn(PartnerAccount::QZone, *this,
                         {.succeeded = [this](const PartnerSession&, const ShareInfo& r) { tencentDidLogin(r); },
                          .failed = [this](const PartnerLogInFailure& f) { partnerLogInFailed(f); }});
}

void SendViewController::tencentDidLogin(const ShareInfo& record) {
  // QQ Zone has no friends to mention.
  showStoredRecord(kQZone, record);
  addGestureRecognizer(kQZone);
}

// ---- unbinding ---------------------------------------------------------------------------------------

void SendViewController::accountExpired(const kit::Notification& note) {
  const auto* provider = note.objectAs<std::string>();
  if (!provider) return;
  const auto& providers = ShareInfoDao::providers();
  const auto found = std::find(providers.begin(), providers.end(), *provider);
  if (found == providers.end()) return;
  const int index = static_cast<int>(found - providers.begin());
  // The expiry stored the account's record: show what is stored, with no unbinding press on a
  // network that is not bound any more.
  shareInfo_.at(static_cast<std::size_t>(index)) = ShareInfoDao().autoLoadShareInfo(*provider);
  showRecord(index);
  if (!shareInfo_.at(static_cast<std::size_t>(index)).on && static_cast<std::size_t>(index) < networkButtons_.size())
    removeLongPresses(*networkButtons_[static_cast<std::size_t>(index)]);
}

void SendViewController::addGestureRecognizer(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= networkButtons_.size() || unbindTag(index) == 0) return;
  kit::Button& button = *networkButtons_[static_cast<std::size_t>(index)];
  removeLongPresses(button);
  auto press = std::make_shared<kit::LongPressGestureRecognizer>(lifeGuard(), [this, index](kit::GestureRecognizer& g) {
    if (g.state() == kit::GestureState::Began) longPressBtn(index);
  });
  press->setMinimumPressDuration(kUnbindPressSeconds);
  press->shouldRecognizeSimultaneously = [](kit::GestureRecognizer&) { return true; };
  button.addGestureRecognizer(press);
}

void SendViewController::longPressBtn(int index) {
  auto alert = kit::AlertView::make(kUnbindTitle, "", this, "取消", {"确定"});
  alert->setTag(unbindTag(index));
  alert->show();
}

void SendViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (buttonIndex != alert.firstOtherButtonIndex()) return;
  int index = -1;
  bool (*unbind)(const share::accounts::StoreRecord&) = nullptr;
  switch (alert.tag()) {
    case kUnbindVanuTag:
      index = kVanu, unbind = share::accounts::unbindVanu;
      break;
    case kUnbindSinaTag:
      index = kSina, unbind = share::accounts::unbindSina;
      break;
    // A client that kept its token leaves the account bound: nothing changes.
    case kUnbindTencentTag:
      index = kTencent, unbind = share::accounts::unbindTencent;
      break;
    case kUnbindQZoneTag:
      index = kQZone, unbind = share::accounts::unbindQZone;
      break;
    default:
      return;
  }
  // An accounts' database mended since it refused is read again first. A record the store refuses
  // is told there, and leaves the binding whole.
  share::afterAccountsJudged(lifeGuard(), [this, index, unbind] {
    if (!unbind([this, index](ShareInfo record) { return storeShareRecord(index, std::move(record)); })) return;
    removeLongPresses(*networkButtons_.at(static_cast<std::size_t>(index)));
  });
}
