#pragma once
// An author's page ("大厨介绍"): the author's header (UserHeaderView) over the author's recipes as a
// paged grid; more recipes load when the user drags past the end. The author record and the first
// page come from the disk cache when held there (three days), else from the recipe service. A
// progress overlay shows while the author record loads and goes on every outcome.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/UserInfo.h"
#include "ui/CookbookListViewController.h"
#include "ui/HeldProgressHud.h"
#include "ui/ScreenSetup.h"
#include "ui/UserHeaderView.h"

class ChefUserViewController : public CookbookListViewController, public UidScreen, public UserHeaderDelegate {
 public:
  static constexpr double kCacheLifetimeSeconds = 259200;
  static constexpr double kHeaderHeight = 185;
  enum CachePolicy : int { kFromNetwork = 1, kCacheFirst = 2 };

  explicit ChefUserViewController(std::string nibName = kNibName);
  ~ChefUserViewController() override;

  void viewDidLoad() override;
  void goBack();

  void scrollViewDidScroll(kit::ScrollView&) override {}
  void scrollViewDidEndDecelerating(kit::ScrollView&) override {}
  void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;
  void headerHeightDidChanged(UserHeaderView& header) override;
  void imageTextGridClicked(ImageTextGrid& grid) override;
  void pullUpToRefresh() override;
  // The tap on a list that failed to load: asks again.
  void pullDownToRefresh() override;

  // Shows the overlay, then loads the author record and the first page of the author's recipes.
  void setupWithUid(const std::string& uid) override;
  void setupUserInfo(const std::string& uid);
  void setupCookBook(const std::string& uid);
  void getCookListWithUid(const std::string& uid, int pageFrom, int pageSize, int cachePolicy);
  void updateHeaderView(const ChefInfo& info);
  void infoRequestFinished(kit::HttpRequest& request);
  void infoRequestFailed(kit::HttpRequest& request);
  void downloadUserIcon();
  void iconRequestFinished(kit::HttpRequest& request);

  // What a reply without a user means: the phone page refuses it; the tablet page shows the fields
  // empty.
  enum class MissingUser { Fails, LeavesFieldsEmpty };
  // 0, or -3 for empty data, -1 for text that is not XML (or holds no user, when that fails), -2 for
  // a result other than "0000".
  static int parseUserInfo(ChefInfo& info, std::string_view xmlData, MissingUser missing = MissingUser::Fails);
  // The author record cached for `path`; nullopt when none is, or when it does not parse (the entry
  // is then removed, so that the next visit asks the service).
  static std::optional<ChefInfo> cachedUserInfo(const std::string& path, MissingUser missing = MissingUser::Fails);
  static std::string userInfoPath(const std::string& uid);
  static std::string cookbookPath(const std::string& uid, int pageFrom, int pageSize);

  const std::string& uid() const { return uid_; }
  const ChefInfo& userInfo() const { return userInfo_; }
  bool infoRequestFinish() const { return infoRequestFinish_; }
  UserHeaderView* headerView() const { return headerView_.get(); }

 private:
  void hideOverlay();
  void showIcon(const kit::Image& picture);

  std::string uid_;
  ChefInfo userInfo_;
  bool infoRequestFinish_ = false;
  bool userInfoLoaded_ = false;  // the author's record was read (cache or service)
  HeldProgressHud overlay_;
  std::shared_ptr<UserHeaderView> headerView_;
};
