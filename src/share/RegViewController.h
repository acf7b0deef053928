#pragma once
// The community sign-up screen ("注册"): e-mail, nickname and password, checked here, then sent to
// "MobileAPI/User/registe_v2.php" with a token (MD5 of e-mail, password and the request-signing
// salt), once: no second attempt follows a time-out. On success the new user is signed in (or handed
// to the delegate) and "注册成功!" shows a second later; a form sent and left unanswered may have made
// the account, and the alert says so, offering the way back to the log-in or another try. While
// another community sign-in is under way (share::VanuSignInTurn) the form is not sent, and the user
// is told so. The screen is loaded as "RegViewController" through the kit's screen factory and
// shown modally inside a navigation controller of its own.
//
// The captcha path fetches an id and its picture on a worker thread and hands both to the main
// thread; the captcha variant of the request posts to "MobileAPI/User/registe.php".

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/LifeGuard.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "share/VanuSignInTurn.h"

class RegViewDelegate {
 public:
  virtual ~RegViewDelegate() = default;
  virtual void registerOk(const std::string& /*userId*/, const std::string& /*userName*/,
                          const std::string& /*password*/) {}
};

class RegViewController : public kit::ViewController,
                          public kit::TableViewDataSource,
                          public kit::TableViewDelegate,
                          public kit::TextFieldDelegate,
                          public kit::AlertViewDelegate {
 public:
  static constexpr const char* kNibName = "RegViewController";
  static constexpr int kEmailTag = 444, kNickNameTag = 666, kPassWordTag = 555;
  static constexpr const char* kRequestFailed = "请求失败，请重试";
  static constexpr const char* kSucceeded = "注册成功!";
  // The account exists, but this device could not keep the log-in: the user logs in again.
  static constexpr const char* kNotSignedIn = "账号信息未能保存到本机，请登录";
  // Sent, and no answer came: the account may exist. "返回登录" closes the screen, "重试" sends the
  // form again.
  static constexpr const char* kMayHaveSignedUp = "注册结果未知";
  static constexpr const char* kMayHaveSignedUpMessage =
      "网络没有回应，账号可能已经注册成功。可以返回用这个Email登录，或重试注册。";
  static constexpr const char* kBackToLogIn = "返回登录";
  static constexpr const char* kTryAgain = "重试";
  static constexpr std::chrono::milliseconds kSuccessAlertDelay{1000};
  // What an outcome told after the screen has gone names: the sign-up of this e-mail.
  static constexpr const char* kSignUpOf = "注册账号 ";
  // The drafts the e-mail and the nickname are kept as until a sign-up succeeds (kit/ui/Drafts.h):
  // whichever way the screen is left, its next opening shows them; the passwords are never kept.
  static constexpr const char* kEmailDraft = "signup.email";
  static constexpr const char* kNickNameDraft = "signup.nickname";

  explicit RegViewController(std::string nibName = kNibName);
  ~RegViewController() override;

  // Makes the screen factory know this screen by its interface-file name.
  static void registerScreen();

  static std::string tokenOfRegister(const std::string& email, const std::string& password);
  static bool checkEmail(const std::string& text);
  static bool checkPwd(const std::string& text);
  static bool checkUserName(const std::string& text);
  // The text after its first 16 characters, or "" for 16 or fewer.
  static std::string realInput(const std::string& text);

  void viewDidLoad() override;

  void goBack();
  void submit();
  void hideKeyboard();
  bool isInputValide();
  void newAccount(const std::string& email, const std::string& password, const std::string& nickname);
  void newAccount(const std::string& email, const std::string& password, const std::string& verifyId,
                  const std::string& verifyCode);
  void createProgressionAlert(const std::string& message, bool withActivity);
  void dismissProgressionAlert();

  // Captcha: fetched on a worker; didGetCodeImage runs on the main thread with the results.
  void onClickLabel();
  void didGetCodeImage(const std::string& codeId, const kit::Image& codeImage);

  // Keyboard aids: the view moves up by what the keyboard covers below y 226, and back.
  void resetTextViewFrame(double keyboardHeight);
  void resetHideTextViewFrame();

  kit::Guarded<RegViewDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<RegViewDelegate> d) { delegate_ = d; }
  kit::TableView* table() const { return table_.get(); }
  kit::TextField* email() const { return email_.get(); }
  kit::TextField* nickName() const { return nickName_.get(); }
  kit::TextField* passWord() const { return passWord_.get(); }
  kit::TextField* passWord2() const { return passWord2_.get(); }
  const std::string& codeId() const { return codeId_; }
  const kit::Image& codeImage() const { return codeImage_; }
  const kit::HttpRequest* request() const { return request_.get(); }
  bool isCaptchaLoading() const { return captchaLoading_->load(); }
  kit::AlertView* progressAlert() const { return progressAlert_.get(); }
  // Time-out of the sign-up requests (60 s; tests shorten it).
  void setTimeoutSeconds(double seconds) { timeoutSeconds_ = seconds; }

  // Table: one section without rows; the form is the header view.
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath path) override;
  double heightForRow(kit::TableView&, kit::IndexPath path) override;
  double heightForHeader(kit::TableView&, int) override { return 0; }
  bool textFieldShouldReturn(kit::TextField& field) override;

 protected:
  // The form in the table's header: the three fields and the submit button. The tablet's sign-up
  // lays it out at its own size.
  virtual void buildForm();
  // Whether the address passes the e-mail check of isInputValide.
  virtual bool emailAccepted(const std::string& text) const { return checkEmail(text); }

  // One field of the form on its background picture (framed by `backgroundFrame` in the header,
  // the field by `fieldFrame` in the picture), in the form's text colour and font, reporting here.
  std::shared_ptr<kit::TextField> addFormField(kit::View& header, const char* picture, kit::Rect backgroundFrame,
                                               kit::Rect fieldFrame, const std::string& placeholder, int tag,
                                               kit::KeyboardType keyboard, kit::ReturnKeyType returnKey);

  std::shared_ptr<kit::TableView> table_;
  std::shared_ptr<kit::TextField> email_, nickName_, passWord_, passWord2_;

 private:
  std::shared_ptr<kit::TextField> addInputRow(kit::View& header, double y, const std::string& placeholder, int tag,
                                              kit::KeyboardType keyboard, kit::ReturnKeyType returnKey);
  void addButtons(kit::View& header);
  void startRequest(const std::string& path, std::vector<std::pair<std::string, std::string>> fields);
  void sendForm(const std::string& path, std::vector<std::pair<std::string, std::string>> fields);
  void requestFinished(kit::HttpRequest& request);
  void requestFailed(kit::HttpRequest& request);
  void showMayHaveSignedUp();
  void signUpSucceeded(const std::string& userId);

  // What a sign-up needs once its screen may be gone.
  struct SignUpForm {
    std::string email, password;
    kit::Guarded<RegViewDelegate> delegate;
  };
  // A reply read: the new user's id, or the text that tells the failure.
  struct SignUpReply {
    std::optional<std::string> userId;
    std::string message;
  };
  static SignUpReply readSignUpReply(const kit::HttpRequest& request);
  // Sent whole and unanswered: the account may exist.
  static bool mayHaveActed(const kit::HttpRequest& request);
  // The user signed in (or handed to the delegate) and "注册成功!" told.
  static void completeSignUp(const std::string& userId, const SignUpForm& form);
  // The outcome of a form whose screen was left while it waited.
  static void signUpEndedAlone(const SignUpForm& form, kit::HttpRequest& request, bool answered);
  static kit::LifeGuard& signUpsOwner();
  // Forms whose screen has gone, kept until their outcome.
  static std::vector<std::shared_ptr<kit::HttpRequest>>& signUpsLeft();
  void showAlert(const std::string& title);
  // "注册成功!" a second after the screen has gone, with the message if there is one.
  static void showSucceededLater(const std::string& message);

  std::shared_ptr<kit::AlertView> progressAlert_;
  std::shared_ptr<kit::HttpRequest> request_;
  // The community sign-in's turn while the form is on its way, shared with the form's callbacks.
  std::shared_ptr<share::VanuSignInTurn> turn_;
  std::string tempEmail_, tempPwd_;
  std::string codeId_;
  kit::Image codeImage_;
  std::shared_ptr<std::atomic<bool>> captchaLoading_ = std::make_shared<std::atomic<bool>>(false);
  kit::Guarded<RegViewDelegate> delegate_;
  double timeoutSeconds_ = 60;
  // The user left while the form was on its way.
  bool left_ = false;
};
