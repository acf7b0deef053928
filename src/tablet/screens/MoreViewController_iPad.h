#pragma once
// The tablet's settings panel ("分享设置"), shown by the home in a 540 x 550 popover: the four share
// accounts (community, Sina Weibo, Tencent Weibo, QQ Zone) bound and unbound, clearing the cache,
// rating the app and the About page.
//
// Every binding change replaces the account's record in the share-account store and the keys the
// share screens and the start-up token check read. Partner log-ins go through PartnerAccounts::logIn,
// which stores their endings whether or not the panel is still open; the rows read the store again
// when a log-in starts or ends, and a row whose log-in is under way says so and takes no tap. The
// community log-in goes through the quick composer made by the screen factory. Tokens go to the kit's keychain, never to the user defaults, and unbinding removes every
// credential the account left.

#include <memory>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Timer.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "share/ShareInfo.h"
#include "share/send/BlogQuickSendViewController.h"
#include "tablet/screens/MoreViewDelegate.h"
#include "share/send/PartnerAccountBinding.h"
#include "share/send/ShareAccountChanges.h"

class MoreViewController_iPad : public kit::ViewController,
                                public MoreViewHost,
                                public kit::TableViewDataSource,
                                public kit::TableViewDelegate,
                                public kit::AlertViewDelegate,
                                public BlogQuickSendViewDelegate {
 public:
  static constexpr const char* kUnbindQuestion = "确定取消绑定?";
  static constexpr const char* kClearQuestion = "确定清除浏览缓存?";
  static constexpr const char* kClearedText = "成功清除缓存";
  static constexpr const char* kNoNetworkTitle = "您的网络好像出问题了!请检查网络!";
  enum AlertTag : int { kSinaTag = 1000, kTencentTag = 1001, kQZoneTag = 1003, kCacheTag = 1004, kVanuTag = 1009 };
  // Indexes of shareInfo(): the store's order.
  enum ShareIndex : int { kSina = 0, kTencent = 1, kQZone = 2, kVanu = 3 };
  static constexpr std::chrono::milliseconds kSuccessDelay{700};

  MoreViewController_iPad();
  ~MoreViewController_iPad() override;

  void setMoreViewDelegate(kit::Guarded<MoreViewDelegate> delegate) override { delegate_ = delegate; }
  void close();
  void loadView() override;

  int numberOfRows(kit::TableView&, int) override { return static_cast<int>(items_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath) override { return 50; }
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  // The community log-in's composer is done (logged in or closed).
  void removeBlogQuickSendView(BlogQuickSendViewController& composer) override;
  // The partner log-ins (PartnerAccounts::logIn, which stores their endings).
  void sinaLogin();
  void qqLogin();
  void qzoneLogin();
  void clearCache();

  const std::vector<ShareInfo>& shareInfo() const { return shareInfo_; }
  kit::TableView& tableView() { return *tableView_; }
  // The quick composer of the community log-in while it covers the list, else null.
  BlogQuickSendViewController* quickComposer() const { return composer_.get(); }

 private:
  void setTitleView(const std::string& title);
  bool rowIsBound(int row) const;
  bool storeRecord(int index, ShareInfo record);
  share::accounts::StoreRecord storeAt(int index);
  void communitySignedIn();
  void reloadAccounts();
  // The account's record as another store function left it, shown.
  void reloadRecord(int index);
  // The community log-in: the composer over the list.
  void vanuLogin();
  void askToUnbind(int tag);
  void showNetworkAlert();
  void unbindVanu();
  void unbindSina();
  void unbindTencent();
  void unbindQZone();
  void delayToShowSuccess();

  kit::Guarded<MoreViewDelegate> delegate_;
  std::vector<std::string> items_;
  std::vector<ShareInfo> shareInfo_;
  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<BlogQuickSendViewController> composer_;
  kit::Timer successTimer_;
};
