#include "share/RegViewController.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/Timer.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Drafts.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/VanuUtils.h"
#include "share/AccountsJudgedAgain.h"
#include "share/CommunityReply.h"
#include "share/ShareAccountSave.h"
#include "share/ShareSettings.h"
#include "share/AccountHooks.h"
#include "share/ReplyLog.h"
#include "share/VanuSignIn.h"
#include "ui/MyBarButtonItem.h"
#include "ui/RoundCornerView.h"

namespace {

constexpr double kTimeoutSeconds = 60;
constexpr const char* kSignUpPath = "MobileAPI/User/registe_v2.php";
constexpr const char* kCaptchaSignUpPath = "MobileAPI/User/registe.php";
constexpr const char* kCodeIdPath = "MobileAPI/User/get_code_id.php";
constexpr const char* kCodeImagePath = "MobileAPI/User/get_code_image.php?verifyid=";
const kit::Color kFieldText = kit::Color::grey(80.0 / 255.0);

// A match of the pattern anywhere in the text (the checks accept words around the address).
bool searches(const char* pattern, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), icu::UnicodeString::fromUTF8(text), 0, status);
  if (U_FAILURE(status)) return false;
  const bool found = matcher.find(status);
  return U_SUCCESS(status) && found;
}

std::size_t characterCount(const std::string& text) {
  return static_cast<std::size_t>(icu::UnicodeString::fromUTF8(text).countChar32());
}

// A synchronous GET on the caller's thread (the captcha worker): the body of a 200 reply, else
// nothing.
std::optional<std::string> fetch(const std::string& path) {
  auto url = NetworkUtils::creatRequestUrl(path);
  if (!url) return std::nullopt;
  auto request = kit::HttpRequest::create(*url);
  request->setTimeoutSeconds(kTimeoutSeconds);
  request->setRetriesOnTimeout(1);
  auto reply = request->startSynchronous();
  if (!reply || reply->status != 200 || reply->body.empty()) return std::nullopt;
  return reply->body;
}

}  // namespace

RegViewController::RegViewController(std::string nibName) : ViewController(std::move(nibName)) {
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("注册")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
}

RegViewController::~RegViewController() {
  // A form on its way goes on without the screen, and its outcome is still told.
  if (progressAlert_) progressAlert_->setDelegate({});
  dismissProgressionAlert();
  if (request_ && !request_->isFinished()) signUpsLeft().push_back(std::move(request_));
}

void RegViewController::registerScreen() {
  if (kit::ScreenFactory::has(kNibName)) return;
  kit::ScreenFactory::add(kNibName, [](const std::string& name) { return std::make_shared<RegViewController>(name); });
}

std::string RegViewController::tokenOfRegister(const std::string& email, const std::string& password) {
  return VanuUtils::tokenOfRegister(email, password);
}

bool RegViewController::checkEmail(const std::string& text) {
  return searches("\\b([a-zA-Z0-9%_.+\\-]+)@([a-zA-Z0-9.\\-]+?\\.[a-zA-Z]{2,6})\\b", text);
}

bool RegViewController::checkPwd(const std::string& text) {
  const std::size_t n = characterCount(text);
  return n >= 3 && n <= 32;
}

bool RegViewController::checkUserName(const std::string& text) { return searches("\\b[a-z0-9_\\-]{3,30}\\b", text); }

std::string RegViewController::realInput(const std::string& text) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (u.countChar32() <= 16) return {};
  std::string out;
  u.tempSubString(u.moveIndex32(0, 16)).toUTF8String(out);
  return out;
}

// --- Form ---

void RegViewController::viewDidLoad() {
  view().setBackgroundColor(kit::Color::grey(250.0 / 255.0));
  table_ = std::make_shared<kit::TableView>(view().bounds(), kit::TableViewStyle::Plain);
  table_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
  table_->setBackgroundColor(kit::Color::clear());
  table_->setDataSource(this);
  table_->setDelegate(this);
  view().addSubview(table_);
  buildForm();
  if (email_) email_->keepDraftAs(kEmailDraft);
  if (nickName_) nickName_->keepDraftAs(kNickNameDraft);

  auto tap = std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { hideKeyboard(); });
  tap->setNumberOfTapsRequired(1);
  // Taps on buttons stay with the buttons, and taps on a field with the field (which takes the
  // keyboard they would hide at once).
  tap->shouldReceiveTouch = [](const kit::Touch& touch) {
    for (const kit::View* v = touch.view; v; v = v->superview())
      if (dynamic_cast<const kit::Button*>(v) || dynamic_cast<const kit::TextField*>(v)) return false;
    return true;
  };
  view().addGestureRecognizer(tap);
}

void RegViewController::buildForm() {
  // A phone's width of form, kept in the middle of a wider screen (the tablet opens this screen too).
  const double left = std::max(0.0, std::floor((table_->bounds().width() - 320) / 2));
  auto header = std::make_shared<kit::View>(kit::Rect(left, 0, 320, 220));
  header->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleRightMargin);
  header->setBackgroundColor(kit::Color::clear());
  email_ = addInputRow(*header, 0, "请输入你的Email地址", kEmailTag, kit::KeyboardType::EmailAddress,
                       kit::ReturnKeyType::Next);
  nickName_ = addInputRow(*header, 39, "输入昵称，让大家方便认识你", kNickNameTag, kit::KeyboardType::Default,
                          kit::ReturnKeyType::Next);
  passWord_ = addInputRow(*header, 78, "6-32个数字、字符或半角标点符号", kPassWordTag, kit::KeyboardType::Default,
                          kit::ReturnKeyType::Done);
  // A password is never shown as typed.
  passWord_->setSecureTextEntry(true);
  addButtons(*header);
  table_->setTableHeaderView(header);
}

std::shared_ptr<kit::TextField> RegViewController::addInputRow(kit::View& header, double y,
                                                               const std::string& placeholder, int tag,
                                                               kit::KeyboardType keyboard,
                                                               kit::ReturnKeyType returnKey) {
  return addFormField(header, "input_bg.jpg", kit::Rect(0, y, 320, 38), kit::Rect(10, 0, 300, 38), placeholder, tag,
                      keyboard, returnKey);
}

std::shared_ptr<kit::TextField> RegViewController::addFormField(kit::View& header, const char* picture,
                                                                kit::Rect backgroundFrame, kit::Rect fieldFrame,
                                                                const std::string& placeholder, int tag,
                                                                kit::KeyboardType keyboard,
                                                                kit::ReturnKeyType returnKey) {
  auto background = std::make_shared<kit::ImageView>(kit::imageNamed(picture));
  background->setFrame(backgroundFrame);
  background->setUserInteractionEnabled(true);
  auto field = std::make_shared<kit::TextField>(fieldFrame);
  field->setTextColor(kFieldText);
  field->setFont(kit::Font::system(12));
  field->setBorderStyle(kit::TextBorderStyle::None);
  field->setPlaceholder(placeholder);
  field->setTag(tag);
  field->setKeyboardType(keyboard);
  field->setReturnKeyType(returnKey);
  field->setDelegate(this);
  background->addSubview(field);
  header.addSubview(background);
  return field;
}

void RegViewController::addButtons(kit::View& header) {
  auto reg = std::make_shared<kit::Button>(kit::Rect(10, 128, 300, 40), kit::ButtonType::RoundedRect);
  reg->setTitle("注册");
  reg->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { submit(); });
  header.addSubview(reg);
}

void RegViewController::goBack() {
  // Left while the form waits for its answer: the wait notice goes with the screen, the form goes on
  // and is told as one whose screen has gone.
  dismissProgressionAlert();
  if (request_ && !request_->isFinished()) left_ = true;
  if (auto* nav = navigationController()) nav->dismissViewController(true);
}

bool RegViewController::textFieldShouldReturn(kit::TextField& field) {
  field.resignFirstResponder();
  if (&field == email_.get())
    nickName_->becomeFirstResponder();
  else if (&field == nickName_.get())
    passWord_->becomeFirstResponder();
  else if (&field == passWord_.get())
    submit();
  return true;
}

void RegViewController::hideKeyboard() {
  for (auto* field : {email_.get(), nickName_.get(), passWord_.get(), passWord2_.get()}) {
    if (field) field->resignFirstResponder();
  }
}

void RegViewController::submit() {
  const std::string email = email_ ? email_->text() : std::string();
  const std::string password = passWord_ ? passWord_->text() : std::string();
  const std::string nickname = nickName_ ? nickName_->text() : std::string();
  for (auto* field : {email_.get(), passWord_.get(), passWord2_.get()}) {
    if (field) field->resignFirstResponder();
  }
  // The wait notice lets presses through to the form: one press sends once.
  if (request_ && !request_->isFinished()) return;
  if (!isInputValide()) {
    kit::log(kit::LogLevel::Info, "string");
    return;
  }
  createProgressionAlert("正在注册账号", true);
  tempEmail_ = email;
  tempPwd_ = password;
  newAccount(email, password, nickname);
}

bool RegViewController::isInputValide() {
  const std::string email = email_ ? email_->text() : std::string();
  const std::string nickname = nickName_ ? nickName_->text() : std::string();
  const std::string password = passWord_ ? passWord_->text() : std::string();
  const char* problem = nullptr;
  if (email.empty())
    problem = "请输入Email";
  else if (!emailAccepted(email))
    problem = "Email不合法";
  else if (nickname.empty())
    problem = "请输入昵称";
  else if (password.empty())
    problem = "请输入密码";
  else if (!checkPwd(password))
    problem = "密码不合法,长度需为3-32个字符";
  if (!problem) return true;
  kit::AlertView::make(problem, "", this, "确定")->show();
  return false;
}

// --- Progress alert ---

void RegViewController::createProgressionAlert(const std::string& message, bool withActivity) {
  progressAlert_ = kit::AlertView::make(message, "请稍后...", this, "");
  if (withActivity) {
    auto spinner = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::White);
    spinner->setFrame(kit::Rect(121, 80, 37, 37));
    progressAlert_->addSubview(spinner);
    spinner->startAnimating();
  } else {
    auto bar = std::make_shared<kit::View>(kit::Rect(30, 80, 225, 90));
    bar->setBackgroundColor(kit::Color::grey(0.8));
    progressAlert_->addSubview(bar);
  }
  progressAlert_->show();
}

void RegViewController::dismissProgressionAlert() {
  if (!progressAlert_) return;
  auto alert = std::move(progressAlert_);
  alert->dismissWithClickedButtonIndex(0, false);
}

// --- Requests ---

void RegViewController::newAccount(const std::string& email, const std::string& password, const std::string& nickname) {
  const std::string token = tokenOfRegister(email, password);
  // Neither the password nor the token goes to the log.
  kit::log(kit::LogLevel::Info, "%s %s", email.c_str(), nickname.c_str());
  startRequest(kSignUpPath, {{"email", email}, {"pass", password}, {"nick", nickname}, {"token", token}});
}

void RegViewController::newAccount(const std::string& email, const std::string& password, const std::string& verifyId,
                                   const std::string& verifyCode) {
  startRequest(kCaptchaSignUpPath,
               {{"email", email}, {"pass", password}, {"verify_id", verifyId}, {"verify_code", verifyCode}});
}

void RegViewController::startRequest(const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
  if (request_) request_->cancel();
  if (turn_) turn_->giveBack();  // the cancelled form's
  // An accounts' database mended since it refused is read again first.
  share::afterAccountsJudged(lifeGuard(), [this, path, fields = std::move(fields)] { sendForm(path, fields); });
}

void RegViewController::sendForm(const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
  // One community sign-in at a time: the sign-up signs its new user in, and another sign-in under
  // way (a log-in or a sign-up, its screen left or not) would put whichever answered last over it.
  // A sign-up signs its user in: one the device could not keep is not sent (the service would make
  // an account this device forgets).
  if (const auto why = share::whyALogInCannotBeKept()) {
    dismissProgressionAlert();
    share::tellLogInNotKept(*why);
    return;
  }
  std::optional<share::VanuSignInTurn> taken = share::VanuSignInTurn::take();
  if (!taken) {
    dismissProgressionAlert();
    share::VanuSignInTurn::tellTaken();
    return;
  }
  turn_ = std::make_shared<share::VanuSignInTurn>(std::move(*taken));
  auto url = NetworkUtils::creatRequestUrl(path);
  if (!url) {
    // Offline: nothing can be sent; the reply path tells the user.
    turn_->giveBack();
    dismissProgressionAlert();
    showAlert(kRequestFailed);
    return;
  }
  request_ = kit::HttpRequest::create(*url);
  request_->setMethod("POST");
  for (auto& [key, value] : fields) request_->setPostValue(key, value);
  request_->setTimeoutSeconds(timeoutSeconds_);
  request_->setDeadlineSeconds(share::settings::vanuRequestDeadlineSeconds.number());
  // No second attempt after a time-out: the first may have registered the account, and a second
  // would then be told the e-mail is taken.
  // The form goes on when the user leaves the screen while it waits: its outcome is told then
  // without the screen (signUpEndedAlone), so the request is bound to the process, not the screen.
  // The turn goes with the form, past its screen, and is given back once its outcome is stored and
  // told (or with the request, should it end without a word).
  SignUpForm form{tempEmail_, tempPwd_, delegate_};
  const kit::LifeToken screen = lifeGuard().token();
  const auto ended = [this, screen, form, turn = turn_](kit::HttpRequest& r, bool answered) {
    if (screen.alive() && !left_)
      answered ? requestFinished(r) : requestFailed(r);
    else
      signUpEndedAlone(form, r, answered);
    turn->giveBack();
  };
  request_->onFinished = [ended](kit::HttpRequest& r) { ended(r, true); };
  request_->onFailed = [ended](kit::HttpRequest& r) { ended(r, false); };
  request_->start(signUpsOwner());
  kit::log(kit::LogLevel::Info, "newAccount %s", url->c_str());
}

kit::LifeGuard& RegViewController::signUpsOwner() {
  static kit::LifeGuard* const owner = new kit::LifeGuard();  // process lifetime
  return *owner;
}

std::vector<std::shared_ptr<kit::HttpRequest>>& RegViewController::signUpsLeft() {
  static auto* const left = new std::vector<std::shared_ptr<kit::HttpRequest>>();  // process lifetime
  return *left;
}

void RegViewController::requestFinished(kit::HttpRequest& request) {
  auto keep = std::move(request_);
  dismissProgressionAlert();
  const auto ended = readSignUpReply(request);
  if (ended.userId) return signUpSucceeded(*ended.userId);
  showAlert(ended.message);
}

void RegViewController::requestFailed(kit::HttpRequest& request) {
  auto keep = std::move(request_);
  dismissProgressionAlert();
  if (mayHaveActed(request)) return showMayHaveSignedUp();
  showAlert(kRequestFailed);
}

RegViewController::SignUpReply RegViewController::readSignUpReply(const kit::HttpRequest& request) {
  share::logReply("sign-up reply", request);
  // A status other than 200 or an empty body is a failed request too: the user hears of it.
  const auto reply = share::readCommunityReply(request.responseStatusCode(), request.responseString());
  // A page without a result (a captive portal's) is no reply of the service's.
  if (!reply || !reply->result) return {std::nullopt, kRequestFailed};
  const std::string vanuId = reply->vanuId.value_or("");
  if (*reply->result == "0000" && characterCount(vanuId) >= 3) return {vanuId, {}};
  // A refusal without words still says that it failed.
  const std::string message = reply->message.value_or("");
  return {std::nullopt, message.empty() ? std::string(kRequestFailed) : message};
}

bool RegViewController::mayHaveActed(const kit::HttpRequest& request) {
  // Sent whole, then no answer (a time-out, a lost connection): the service may have made the account.
  return request.error() && kit::mayHaveActed(request.error()->code);
}

void RegViewController::signUpEndedAlone(const SignUpForm& form, kit::HttpRequest& request, bool answered) {
  // Let go of the request once its call into here has returned.
  kit::runOnMain(
      [done = &request] { std::erase_if(signUpsLeft(), [done](const auto& held) { return held.get() == done; }); });
  // The screen is gone: the alert says which sign-up it was.
  const std::string what = std::string(kSignUpOf) + form.email;
  if (!answered) {
    if (mayHaveActed(request))
      return kit::AlertView::make(kMayHaveSignedUp, what + "\n" + kMayHaveSignedUpMessage, nullptr, "确定")->show();
    return kit::AlertView::make(kRequestFailed, what, nullptr, "确定")->show();
  }
  const auto ended = readSignUpReply(request);
  if (ended.userId) return completeSignUp(*ended.userId, form);
  kit::AlertView::make(ended.message, what, nullptr, "确定")->show();
}

void RegViewController::showMayHaveSignedUp() {
  auto alert = kit::AlertView::make(kMayHaveSignedUp, kMayHaveSignedUpMessage, nullptr, kBackToLogIn, {kTryAgain});
  alert->onClick = [this, token = lifeGuard().token()](kit::AlertView& shown, int index) {
    if (!token.alive()) return;
    if (index == shown.cancelButtonIndex())
      goBack();  // to the screen the user came from, which offers the log-in
    else
      submit();
  };
  alert->show();
}

void RegViewController::signUpSucceeded(const std::string& userId) {
  SignUpForm form{std::exchange(tempEmail_, {}), std::exchange(tempPwd_, {}), delegate_};
  if (auto* nav = navigationController()) nav->dismissViewController(false);
  completeSignUp(userId, form);
}

void RegViewController::completeSignUp(const std::string& userId, const SignUpForm& form) {
  kit::drafts::forget(kEmailDraft);
  kit::drafts::forget(kNickNameDraft);
  if (auto* d = form.delegate.get()) {
    showSucceededLater({});
    d->registerOk(userId, form.email, form.password);
    return;
  }
  // Signed in like a log-in: the community is bound in the share settings and the share strip alike.
  const bool kept = share::signInToVanu(userId, form.password, form.email, "ByUserId");
  showSucceededLater(kept ? std::string() : kNotSignedIn);
  if (!kept) return;
  auto& hooks = AccountHooks::shared();
  if (hooks.initUserDb) hooks.initUserDb();
  if (hooks.updateUserInfo) hooks.updateUserInfo(userId);
  if (hooks.tabDDMenu) hooks.tabDDMenu();
}

void RegViewController::showSucceededLater(const std::string& message) {
  // The alert comes after the screen has gone, so it is not bound to the screen's life.
  static kit::LifeGuard* const processOwner = new kit::LifeGuard();
  kit::callAfter(*processOwner, kSuccessAlertDelay,
                 [message] { kit::AlertView::make(kSucceeded, message, nullptr, "确定")->show(); });
}

void RegViewController::showAlert(const std::string& title) { kit::AlertView::make(title, "", this, "确定")->show(); }

// --- Captcha ---

void RegViewController::onClickLabel() {
  if (captchaLoading_->exchange(true)) return;
  std::thread([owner = lifeGuard().token(), loading = captchaLoading_, this] {
    std::string id;
    kit::Image picture;
    if (auto body = fetch(kCodeIdPath)) {
      id = *body;
      if (auto bytes = fetch(kCodeImagePath + URLEncodedString(id))) {
        if (auto decoded = kit::Image::decode(*bytes)) picture = *decoded;
      }
    }
    // Only the main thread touches the screen: the results travel there.
    kit::runOnMain(owner, [this, loading, id, picture] {
      loading->store(false);
      if (!picture.isNull()) didGetCodeImage(id, picture);
    });
    if (!owner.alive()) loading->store(false);
  }).detach();
}

void RegViewController::didGetCodeImage(const std::string& codeId, const kit::Image& codeImage) {
  codeId_ = codeId;
  codeImage_ = codeImage;
  if (table_) table_->reloadData();
}

// --- Keyboard aids ---

void RegViewController::resetTextViewFrame(double keyboardHeight) {
  kit::Rect frame = view().frame();
  const double y = 226 - keyboardHeight;
  frame.origin.y = y < 0 ? y : 0;
  view().setFrame(frame);
}

void RegViewController::resetHideTextViewFrame() {
  kit::Rect frame = view().frame();
  frame.origin.y = 0;
  view().setFrame(frame);
}

// --- Row layout (for a table with rows) ---

int RegViewController::numberOfRows(kit::TableView&, int) { return 0; }

double RegViewController::heightForRow(kit::TableView&, kit::IndexPath path) { return path.row == 2 ? 90 : 40; }

std::shared_ptr<kit::TableViewCell> RegViewController::cellForRow(kit::TableView&, kit::IndexPath path) {
  struct RowSpec {
    const char* identifier;
    const char* caption;
    const char* placeholder;
    int tag;
    kit::ReturnKeyType returnKey;
  };
  static const RowSpec kRows[] = {
      {"s1", "Email", "输入您常用的Email", 2, kit::ReturnKeyType::Next},
      {"pwd1", "密          码", "6-32个字母、数字或符号", 3, kit::ReturnKeyType::Next},
      {"pwd2", "确 认 密 码", "再次输入密码", 4, kit::ReturnKeyType::Done},
  };
  if (path.row < 0 || path.row > 2) return std::make_shared<kit::TableViewCell>();
  const RowSpec& spec = kRows[path.row];
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, spec.identifier);
  auto panel = std::make_shared<RoundCornerView>(kit::Rect(20, 5, 280, 30));
  auto divider = std::make_shared<kit::ImageView>(kit::imageNamed("fenge.png"));
  divider->setFrame(kit::Rect(95, 1, 2, 28));
  panel->addSubview(divider);
  auto caption = std::make_shared<kit::Label>(kit::Rect(0, 0, 80, 30));
  caption->setText(spec.caption);
  caption->setTextAlignment(kit::TextAlignment::Right);
  caption->setTextColor(kit::Color::black());
  caption->setFont(kit::Font::system(14));
  caption->setBackgroundColor(kit::Color::clear());
  panel->addSubview(caption);
  cell->contentView().addSubview(panel);
  auto field = std::make_shared<kit::TextField>(kit::Rect(125, 5, 170, 30));
  field->setTag(spec.tag);
  field->setPlaceholder(spec.placeholder);
  field->setReturnKeyType(spec.returnKey);
  field->setDelegate(this);
  if (path.row == 0) {
    field->setKeyboardType(kit::KeyboardType::EmailAddress);
    field->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
    email_ = field;
  } else {
    field->setSecureTextEntry(true);
    (path.row == 1 ? passWord_ : passWord2_) = field;
  }
  cell->contentView().addSubview(field);
  return cell;
}
