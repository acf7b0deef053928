// The quick share composer's two panels: the network chooser and the inline community log-in.

#include <chrono>

#include "kit/ClockCall.h"
#include "kit/EventLoop.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Drafts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/PressHold.h"
#include "partners/wechat/WXApi.h"
#include "share/send/BlogQuickSendViewController.h"
#include "share/ShareAccountSave.h"
#include "share/send/SendBlogOperationQueue.h"
#include "share/send/ShareFailureReasons.h"
#include "ui/MyBarButtonItem.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kChooserSlideDelay{100};
constexpr double kChooserSlideSeconds = 0.2;
constexpr double kChooserCloseSeconds = 0.3;
constexpr milliseconds kChooserClose{300};

struct Item {
  int tag;
  const char* active;
  const char* inactive;
};

constexpr Item kItems[] = {
    {BlogQuickSendViewController::kItemVanu, "shvanu_over.png", "shvanu.png"},
    {BlogQuickSendViewController::kItemSina, "shsina_over.png", "shsina.png"},
    {BlogQuickSendViewController::kItemTencent, "shtc_over.png", "shtc.png"},
    {BlogQuickSendViewController::kItemQZone, "shqzone_over.png", "shqzone.png"},
    {BlogQuickSendViewController::kItemWeixin, "shwx_over.png", "shwx.png"},
};

std::shared_ptr<kit::ImageView> picture(const kit::Rect& frame, const char* name) {
  auto view = std::make_shared<kit::ImageView>(frame);
  view->setImage(kit::imageNamed(name));
  return view;
}

// A log-in the service took and never answered may have logged in: its outcome is unknown, not failed.
constexpr const char* kLogInUnansweredTitle = "登录结果未知";
constexpr const char* kLogInUnansweredMessage = "登录请求已发到社区，但没有收到回复，无法确定是否已登录";

// Only the service's own refusal blames the name or password; a log-in that failed any other way is
// not the user's mistake, and the alert says what to do instead, in the words a failed share uses.
const char* logInFailureMessage(VanuQuickLogin::Failure failure) {
  switch (failure) {
    case VanuQuickLogin::Failure::Refused:
      return "登录失败,请检查帐号密码是否正确";
    case VanuQuickLogin::Failure::NoReply:
      return share::reasons::kUnreachable;
    case VanuQuickLogin::Failure::NotStored:
      return share::kAccountNotSavedMessage;
    case VanuQuickLogin::Failure::Unanswered:
      return kLogInUnansweredMessage;
    case VanuQuickLogin::Failure::OtherResult:
    case VanuQuickLogin::Failure::BadReply:
    case VanuQuickLogin::Failure::NotKept:
      break;
  }
  return share::reasons::kServerFailed;
}

}  // namespace

// ---- the chooser ------------------------------------------------------------------------------------

void BlogQuickSendViewController::setupSelectedView() {
  const double width = view().bounds().width(), height = view().bounds().height();
  selectedView_ = std::make_shared<kit::View>(kit::Rect{0, height, width, kChooserHeight});
  selectedView_->setBackgroundColor(kit::Color::clear());
  selectedView_->addSubview(picture({0, 0, width, kChooserHeight}, "shbg.png"));
  constexpr double xs[] = {0, 107, 214}, ys[] = {0, 106};
  for (int tag = kItemVanu; tag <= kItemCancel; ++tag) {
    const int i = tag - 1;
    selectedView_->addSubview(itemView({xs[i % 3], ys[i / 3], 106, 106}, tag));
  }
  view().addSubview(selectedView_);
  // Over the whole screen, where a double click's second click lands (on the tablet the popover
  // round the chooser holds presses).
  kit::holdPressesAfterShowing(view());
  kit::callAfterOnClock(lifeGuard(), kChooserSlideDelay, [this] { selectedViewAnimation(); });
}

void BlogQuickSendViewController::setupSelectedView_iPad() {
  selectedView_ = std::make_shared<kit::View>(view().bounds());
  const kit::Size size = view().bounds().size;
  selectedView_->addSubview(picture({0, -20, size.width, size.height}, "shbg_ipad.png"));
  constexpr double xs[] = {0, 181, 362}, ys[] = {2, 183};
  for (int tag = kItemVanu; tag <= kItemCancel; ++tag) {
    const int i = tag - 1;
    selectedView_->addSubview(itemView({xs[i % 3], ys[i / 3], 178, 178}, tag));
  }
  view().addSubview(selectedView_);
}

std::shared_ptr<kit::Button> BlogQuickSendViewController::itemView(const kit::Rect& frame, int tag) {
  auto button = std::make_shared<kit::Button>(frame);
  button->setBackgroundColor(kit::Color::clear());
  button->setTag(tag);
  button->setBackgroundImage(kit::imageNamed("shitem_bg.png"), kit::ControlState::Highlighted);
  button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                    [this](kit::Control& sender) { selected(sender.tag()); });
  if (tag == kItemCancel) {
    button->setTitle("取消");
    button->setTitleColor(kit::Color::rgb(74, 66, 58));  // as dark as the networks' labels, to read on the beige
    if (onTablet()) button->titleLabel().setFont(kit::Font::system(30));
    return button;
  }
  const bool active = [&] {
    switch (tag) {
      case kItemVanu:
        return vanuLoggedIn();
      case kItemSina:
        return accountOn(0);
      case kItemTencent:
        return accountOn(1);
      case kItemQZone:
        return accountOn(2);
      default:
        return WXApi::isWXAppInstalled() && WXApi::isWXAppSupportApi();
    }
  }();
  const Item& item = kItems[tag - 1];
  auto icon = picture({0, 0, frame.width(), frame.height()}, active ? item.active : item.inactive);
  icon->setUserInteractionEnabled(false);
  button->addSubview(icon);
  return button;
}

void BlogQuickSendViewController::selectedViewAnimation() {
  if (!selectedView_) return;
  kit::View::animate(lifeGuard(), kChooserSlideSeconds, 0, kit::AnimationCurve::EaseIn,
                     [this] {
                       kit::Rect frame = selectedView_->frame();
                       frame.origin.y -= kChooserHeight;
                       selectedView_->setFrame(frame);
                       view().setBackgroundColor(kit::Color::grey(0, 0.3));
                     },
                     {});
}

void BlogQuickSendViewController::removeChooserAtOnce() {
  if (!selectedView_) return;
  selectedView_->removeFromSuperview();
  selectedView_.reset();
}

void BlogQuickSendViewController::selected(int tag) {
  if (tag >= kItemVanu && tag <= kItemWeixin) removeChooserAtOnce();
  switch (tag) {
    case kItemVanu:
      sendType_ = kVanu;
      return share();
    case kItemSina:
      sendType_ = kSina;
      return share();
    case kItemTencent:
      sendType_ = kTencent;
      return share();
    case kItemQZone:
      sendType_ = kQZone;
      return share();
    case kItemWeixin:
      return shareToWeixin();
    case kItemCancel:
      return removeSelectedView();
    default:
      return;
  }
}

void BlogQuickSendViewController::removeSelectedView() {
  carryOnLogIn();  // at once: a log-in that ends during the panel's slide must not post
  if (onTablet()) return removeMe();
  kit::View::animate(lifeGuard(), kChooserCloseSeconds, 0, kit::AnimationCurve::EaseOut,
                     [this] {
                       if (selectedView_) {
                         kit::Rect frame = selectedView_->frame();
                         frame.origin.y = view().bounds().height();
                         selectedView_->setFrame(frame);
                       }
                       view().setBackgroundColor(kit::Color::clear());
                     },
                     {});
  kit::callAfterOnClock(lifeGuard(), kChooserClose, [this] { removeMe(); });
}

// ---- the community log-in panel ---------------------------------------------------------------------

std::shared_ptr<kit::TextField> BlogQuickSendViewController::makeField(const kit::Rect& frame, int tag,
                                                                       double fontSize) {
  auto field = std::make_shared<kit::TextField>(frame);
  field->setTag(tag);
  field->setTextColor(kit::Color::rgb(80, 80, 80));
  field->setFont(kit::Font::system(fontSize));
  field->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
  field->setBorderStyle(kit::TextBorderStyle::None);
  field->setDelegate(kit::Guarded<kit::TextFieldDelegate>(this, lifeGuard().token()));
  if (tag == kNameFieldTag) {
    field->setPlaceholder("用户名/Email/VANU号");
    field->setReturnKeyType(kit::ReturnKeyType::Next);
    field->keepDraftAs(kNameDraft);
  } else {
    field->setPlaceholder("密码");
    field->setSecureTextEntry(true);
    field->setReturnKeyType(kit::ReturnKeyType::Done);
  }
  return field;
}

void BlogQuickSendViewController::setupVanuSignInView() {
  if (onTablet()) return setupVanuSignInViewForPad();
  removeChooserAtOnce();
  const kit::Rect app = kit::Application::shared()->applicationFrame();
  constexpr double kWidth = 290, kHeight = 200;
  vanuSignInView_ = std::make_shared<kit::View>(
      kit::Rect{(app.width() - kWidth) / 2, (app.height() - kHeight) / 2 - 60, kWidth, kHeight});
  vanuSignInView_->setBackgroundColor(kit::Color::grey(235.0 / 255));
  vanuSignInView_->setCornerRadius(2.5);

  auto title = std::make_shared<kit::Label>(kit::Rect{10, 10, 237, 20});
  title->setTag(kTitleTag);
  title->setText("登录VANU");
  title->setFont(kit::Font::system(14));
  title->setTextColor(kit::Color::grey(0.4));  // a lighter grey would not read on the panel's light grey
  title->setBackgroundColor(kit::Color::clear());
  title->setTextAlignment(kit::TextAlignment::Left);
  vanuSignInView_->addSubview(title);
  vanuSignInView_->addSubview(picture({7.5, 35, 275, 95}, "input_bg.png"));
  nameField_ = makeField({12, 41, 260, 38}, kNameFieldTag, 13);
  passwordField_ = makeField({12, 84, 260, 38}, kPasswordFieldTag, 13);
  vanuSignInView_->addSubview(nameField_);
  vanuSignInView_->addSubview(passwordField_);

  auto loginButton = std::make_shared<kit::Button>(kit::Rect{57, 145, 175, 30});
  loginButton->setTag(kLoginButtonTag);
  loginButton->setTitle("登录");
  loginButton->titleLabel().setFont(kit::Font::system(13));
  loginButton->setBackgroundImage(kit::imageNamed("login.png"));
  loginButton->setBackgroundImage(kit::imageNamed("login_over.png"), kit::ControlState::Highlighted);
  loginButton->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { login(); });
  vanuSignInView_->addSubview(loginButton);

  auto closeButton = std::make_shared<kit::Button>(kit::Rect{255, 3, 35, 35});
  closeButton->setTag(kCloseButtonTag);
  closeButton->setImage(kit::imageNamed("login_close.png"));
  closeButton->setImage(kit::imageNamed("login_close_over.png"), kit::ControlState::Highlighted);
  closeButton->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                         [this](kit::Control&) { removeSelectedView(); });
  vanuSignInView_->addSubview(closeButton);

  view().addSubview(vanuSignInView_);
  nameField_->becomeFirstResponder();
}

void BlogQuickSendViewController::setupVanuSignInViewForPad() {
  navigationItem().setTitleView(MyBarButtonItem::titleView("登录VANU"));
  removeChooserAtOnce();
  vanuSignInView_ = std::make_shared<kit::View>(kit::Rect{0, 0, kTabletWidth, kTabletHeight});
  vanuSignInView_->setBackgroundColor(kit::Color::clear());
  vanuSignInView_->setCornerRadius(2.5);
  vanuSignInView_->addSubview(picture({80, 25, 380, 110}, "input_bg_ipad.png"));
  nameField_ = makeField({92, 35, 360, 38}, kNameFieldTag, 16);
  passwordField_ = makeField({92, 85, 360, 38}, kPasswordFieldTag, 16);
  vanuSignInView_->addSubview(nameField_);
  vanuSignInView_->addSubview(passwordField_);

  auto loginButton = std::make_shared<kit::Button>(kit::Rect{140, 156, 260, 48});
  loginButton->setTag(kLoginButtonTag);
  loginButton->setTitle("登录");
  loginButton->titleLabel().setFont(kit::Font::system(18));
  loginButton->setBackgroundImage(kit::imageNamed("login.png"));
  loginButton->setBackgroundImage(kit::imageNamed("login_over.png"), kit::ControlState::Highlighted);
  loginButton->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { login(); });
  vanuSignInView_->addSubview(loginButton);
  view().addSubview(vanuSignInView_);
  nameField_->becomeFirstResponder();
}

bool BlogQuickSendViewController::textFieldShouldReturn(kit::TextField& field) {
  if (field.tag() == kNameFieldTag) {
    if (passwordField_) passwordField_->becomeFirstResponder();
  } else if (field.tag() == kPasswordFieldTag) {
    login();
  }
  return true;
}

bool BlogQuickSendViewController::isInputValide(const std::string& name, const std::string& password) {
  if (name.empty()) {
    kit::AlertView::make("提示", "无效用户名Email，或者VANUID!", nullptr, "确定")->show();
    return false;
  }
  if (password.empty()) {
    kit::AlertView::make("请输入密码!", "", nullptr, "确定")->show();
    return false;
  }
  return true;
}

// What the chooser's 取消, a tap beside it, the log-in panel's × and the tablet's close button do.
// A post or a log-in under way goes on without the composer.
void BlogQuickSendViewController::leaveByBackKey() {
  if (sending_) return leaveWhileSending();
  removeSelectedView();
}

void BlogQuickSendViewController::setLoginControlsEnabled(bool enabled) {
  loggingIn_ = !enabled;
  // Only the log-in button waits, a spinner over it while the reply is awaited: the ways out stay,
  // and leaving lets the log-in go on alone.
  kit::View* button = vanuSignInView_ ? vanuSignInView_->viewWithTag(kLoginButtonTag) : nullptr;
  if (auto* control = dynamic_cast<kit::Control*>(button)) control->setEnabled(enabled);
  if (kit::View* shown = vanuSignInView_ ? vanuSignInView_->viewWithTag(kLoginSpinnerTag) : nullptr)
    shown->removeFromSuperview();
  if (enabled || !button) return;
  auto spinner = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  spinner->setTag(kLoginSpinnerTag);
  const kit::Rect frame = button->frame();
  spinner->setFrame({frame.x() + frame.width() - frame.height(), frame.y(), frame.height(), frame.height()});
  vanuSignInView_->addSubview(spinner);
  spinner->startAnimating();
}

void BlogQuickSendViewController::makeVanuLogin() {
  vanuLogin_ = std::make_unique<VanuQuickLogin>();
  vanuLogin_->onSuccess = [this](const std::string& id) { vanuLoginSuccess(id); };
  vanuLogin_->onFailure = [this](VanuQuickLogin::Failure failure) { vanuLoginFail(failure); };
}

namespace {

std::vector<std::unique_ptr<VanuQuickLogin>>& logInsLeft() {
  static auto* const left = new std::vector<std::unique_ptr<VanuQuickLogin>>();  // process lifetime
  return *left;
}

// Lets go of a log-in once its call into the keeper has returned.
void forgetLogInLater(VanuQuickLogin* done) {
  kit::runOnMain([done] { std::erase_if(logInsLeft(), [done](const auto& held) { return held.get() == done; }); });
}

}  // namespace

void BlogQuickSendViewController::carryOnLogIn() {
  if (!loggingIn_ || !vanuLogin_ || !vanuLogin_->isRunning()) return;
  loggingIn_ = false;
  VanuQuickLogin* running = vanuLogin_.get();
  running->onSuccess = [running, delegate = delegate_](const std::string& id) {
    tellLoggedInAlone(delegate, id);
    forgetLogInLater(running);
  };
  running->onFailure = [running](VanuQuickLogin::Failure failure) {
    tellLogInFailure(failure, kLogInFailedAlone);
    forgetLogInLater(running);
  };
  logInsLeft().push_back(std::move(vanuLogin_));
  makeVanuLogin();
}

bool BlogQuickSendViewController::panelShows() { return isViewLoaded() && view().isShownInWindow(); }

void BlogQuickSendViewController::tellLoggedInAlone(const kit::Guarded<BlogQuickSendViewDelegate>& delegate,
                                                    const std::string& userId) {
  // The log-in stored itself; whoever opened the composer still hears of it, if it is there.
  kit::drafts::forget(kNameDraft);
  if (auto* d = delegate.get()) d->vanuDidLogin(userId);
  SendBlogOperationQueue::sharedInstance().setCustomStatusBar(kLoggedInAlone);
}

void BlogQuickSendViewController::tellLogInFailure(VanuQuickLogin::Failure failure, const char* failedTitle) {
  if (failure == VanuQuickLogin::Failure::NotKept) return;  // told, with its file, before anything went
  // Unknown is unknown, in the panel or without it: the service may have logged the user in.
  const char* title = failure == VanuQuickLogin::Failure::Unanswered ? kLogInUnansweredTitle : failedTitle;
  kit::AlertView::make(title, logInFailureMessage(failure), nullptr, "确定")->show();
}

void BlogQuickSendViewController::login() {
  // The password field's Return stays live while the button is off: a log-in under way (and the
  // post that follows it) takes no second press.
  if (loggingIn_ || !nameField_ || !passwordField_) return;
  const std::string name = nameField_->text(), password = passwordField_->text();
  if (!isInputValide(name, password)) return;
  setLoginControlsEnabled(false);
  // One community sign-in at a time: another under way (a log-in or a sign-up, its screen left or
  // not) ends in its own user's name, and this one would put whichever answered last over it.
  if (!vanuLogin_->login(name, password)) {
    setLoginControlsEnabled(true);
    share::VanuSignInTurn::tellTaken();
  }
}

// A panel closed under its log-in (a popover taken down keeps the screen in it, and so the composer,
// alive and off the window) ends the log-in as one left: told over whatever shows, no post after it.
void BlogQuickSendViewController::vanuLoginSuccess(const std::string& userId) {
  if (!panelShows()) {
    tellLoggedInAlone(delegate_, userId);
    return removeMe();
  }
  // The log-in itself stored the user and the community account.
  kit::drafts::forget(kNameDraft);
  if (auto* d = delegate_.get()) d->vanuDidLogin(userId);
  for (auto* field : {nameField_.get(), passwordField_.get()})
    if (field) field->resignFirstResponder();
  if (vanuSignInView_) {
    vanuSignInView_->removeFromSuperview();
    vanuSignInView_.reset();
  }
  removeChooserAtOnce();
  nameField_.reset();
  passwordField_.reset();
  if (sendType_ == kVanu) return share();
  removeMe();
}

void BlogQuickSendViewController::vanuLoginFail(VanuQuickLogin::Failure failure) {
  setLoginControlsEnabled(true);
  if (!panelShows()) {
    tellLogInFailure(failure, kLogInFailedAlone);
    return removeMe();
  }
  tellLogInFailure(failure, "登录失败");  // under the panel's own title, "登录VANU"
}
