#pragma once
// The share settings screen ("分享设置"), pushed from More: the four accounts a recipe can be shared
// to (the community, Sina Weibo, Tencent Weibo, QQ Zone), each shown bound or not. A tap on an
// unbound row logs in (offline: the network alert; the community row first offers "请登录或注册",
// log in or sign up); a tap on a bound row asks "确定取消绑定?" and
// unbinds. The partner log-ins go through PartnerAccounts::logIn, which stores every outcome in the
// share-account store whether or not this screen is still there; the rows read the store again
// when a log-in starts or ends, and a row whose log-in is under way says so ("绑定中…") and takes no
// tap until it ends. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "share/ShareInfo.h"
#include "share/send/BlogQuickSendViewController.h"
#include "share/send/PartnerAccountBinding.h"

class ShareViewController : public kit::ViewController,
                            public kit::TableViewDataSource,
                            public kit::TableViewDelegate,
                            public kit::AlertViewDelegate,
                            public BlogQuickSendViewDelegate {
 public:
  static constexpr const char* kNibName = "ShareViewController";
  static constexpr const char* kUnbindQuestion = "确定取消绑定?";
  static constexpr const char* kNoNetworkTitle = "您的网络好像出问题了!请检查网络!";
  enum AlertTag : int { kSinaTag = 1000, kTencentTag = 1001, kQZoneTag = 1003, kVanuTag = 1009 };
  // Indexes of shareInfo(): the store's order.
  enum ShareIndex : int { kSina = 0, kTencent = 1, kQZone = 2, kVanu = 3 };
  // The rows, top to bottom.
  enum Row : int { kVanuRow = 0, kSinaRow = 1, kTencentRow = 2, kQZoneRow = 3 };

  explicit ShareViewController(std::string nibName = kNibName);
  ~ShareViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void goBack();

  int numberOfRows(kit::TableView&, int) override { return static_cast<int>(items_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath) override;
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  // Log-ins and their outcomes. The community logs in through the quick composer (log-in only),
  // laid over the application window; once it is done the row reads the stored log-in again.
  void vanuLogin();
  void removeBlogQuickSendView(BlogQuickSendViewController& composer) override;
  void sinaLogin();
  void sinaweiboDidLogIn(const PartnerSession& session);
  void sinaweiboLogInDidFail(const PartnerLogInFailure& failure);
  void sinaweiboAccessTokenInvalidOrExpired();
  void qqLogin();
  void successLogin();
  void failureLogin(const PartnerLogInFailure& failure);
  void qzoneLogin();
  void tencentDidLogin(const PartnerSession& session);
  // The unbinding questions.
  void cancelSina();
  void cancelQq();
  void cancelQQZone();

  const std::vector<std::string>& items() const { return items_; }
  BlogQuickSendViewController* quickComposer() const { return composer_.get(); }
  const std::vector<ShareInfo>& shareInfo() const { return shareInfo_; }
  kit::TableView& tableView() { return *tableView_; }
  // Whether the row's account is bound: the community by its log-in, the others by their record.
  bool rowIsBound(int row) const;

 private:
  bool storeRecord(int index, ShareInfo record);
  // The unbinding the question of `tag` asked about, answered 确定.
  void unbind(int tag);
  void communitySignedIn();
  void reloadAccounts();
  void askToUnbind(int tag);
  void fillCell(kit::TableViewCell& cell, int row);

  std::vector<std::string> items_;
  std::vector<ShareInfo> shareInfo_;
  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<BlogQuickSendViewController> composer_;
};
