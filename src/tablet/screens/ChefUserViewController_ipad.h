#pragma once
// The tablet's author page ("大厨介绍"): the profile on the left (icon, chef badge, name, city and
// expertise, job, description) and the author's recipes on the right, three picture tiles a row,
// 12 a page, with pull-to-refresh at the top and a more row or a pull-up at the bottom.
//
// The profile and the first page come from the disk cache when held there, else from the recipe
// service; a fresh first page is cached for three days, the profile reply is not cached. The
// progress overlay shown by setupWithUid goes on every outcome. A first page that could not be had
// is told in the lists' empty row, whose tap asks again (for the profile too when it never came).

#include <memory>
#include <string>
#include <string_view>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "model/UserInfo.h"
#include "ui/CookbookListViewController.h"
#include "ui/HeldProgressHud.h"
#include "ui/ScreenSetup.h"
#include "ui/VerticallyAlignedLabel.h"

class ChefUserViewController_ipad : public CookbookListViewController, public UidScreen {
 public:
  static constexpr const char* kNibName = "ChefUserViewController_ipad";
  static constexpr int kTilesPerRow = 3;
  static constexpr double kTileRowHeight = 244;
  static constexpr double kMoreRowHeight = 44;
  static constexpr double kTileSize = 220;
  static constexpr double kProfileWidth = 268;
  static constexpr int kFirstTileTag = 1001;
  enum CachePolicy : int { kFromNetwork = 1, kCacheFirst = 2 };

  explicit ChefUserViewController_ipad(std::string nibName = kNibName);
  ~ChefUserViewController_ipad() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override { return kit::isLandscape(o); }
  unsigned supportedInterfaceOrientations() override { return kit::OrientationMask::Landscape; }
  void goBack();

  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath ip) override;
  void didSelectRow(kit::TableView&, kit::IndexPath ip) override;
  void imageTextGridClicked(ImageTextGrid& grid) override;

  void setupWithUid(const std::string& uid) override;
  void setupUserInfo(const std::string& uid);
  void setupCookBook(const std::string& uid);
  void getCookListWithUid(const std::string& uid, int pageFrom, int pageSize, int cachePolicy);
  void pullDownToRefresh() override;
  void pullUpToRefresh() override;
  void infoRequestFinished(kit::HttpRequest& request);
  void infoRequestFailed(kit::HttpRequest& request);
  void updateHeaderView(const ChefInfo& info);
  void downloadUserIcon();
  void iconRequestFinished(kit::HttpRequest& request);

  // 0, or -3 for empty data, -1 for text that is not XML, -2 for a result other than "0000". A
  // reply without a user, or a user without some of its fields, leaves those fields empty.
  static int parseUserInfo(ChefInfo& info, std::string_view xmlData);
  // "%s   %s": the city with every space taken out, three spaces, the expertise.
  static std::string cityLine(const std::string& city, const std::string& expert);

  const std::string& uid() const { return uid_; }
  const ChefInfo& userInfo() const { return userInfo_; }
  bool infoRequestFinish() const { return infoRequestFinish_; }
  bool isOverlayShown() const { return overlay_.isShown(); }
  int tileRowCount() const;
  kit::Label& nameLabel() { return *nameLabel_; }
  kit::Label& cityLabel() { return *cityLabel_; }
  kit::Label& jobLabel() { return *jobLabel_; }
  kit::Label& descLabel() { return *descLabel_; }
  kit::ImageView& userIcon() { return *userIcon_; }
  kit::ImageView& userIconV() { return *userIconV_; }
  kit::View& profileColumn() { return *leftBgView_; }

 private:
  void hideOverlay();
  void showIcon(const kit::Image& picture);
  std::shared_ptr<kit::TableViewCell> tileCell(kit::TableView& table, int row);

  std::string uid_;
  ChefInfo userInfo_;
  bool infoRequestFinish_ = false;
  // The profile was shown from the cache or a good reply (a retry asks for it again until then).
  bool userInfoLoaded_ = false;
  HeldProgressHud overlay_;
  std::shared_ptr<kit::View> leftBgView_, sepV_;
  std::shared_ptr<kit::ImageView> userIcon_, userIconV_;
  std::shared_ptr<kit::Label> nameLabel_, cityLabel_, jobLabel_;
  std::shared_ptr<VerticallyAlignedLabel> descLabel_;
};
