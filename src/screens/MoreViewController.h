#pragma once
// The More screen ("更多"): a list of settings and links: the switch that lets step pictures download
// over mobile data ("download-image-wwan", read by the detail screen), the share settings, clearing
// the disk cache, rating the app on its store page, and the About screen. Main thread only, except
// the cache clearing, which runs on a worker.

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "screens/CustomSwitch.h"

class MoreViewController : public kit::ViewController,
                           public kit::TableViewDataSource,
                           public kit::TableViewDelegate,
                           public kit::AlertViewDelegate,
                           public CustomSwitchDelegate {
 public:
  static constexpr const char* kDownloadImageWwanKey = "download-image-wwan";
  static constexpr const char* kDownloadRow = "打开2G/3G自动下载图片";
  static constexpr const char* kShareRow = "分享设置";
  static constexpr const char* kClearCacheRow = "清理缓存";
  static constexpr const char* kRateRow = "评分";
  static constexpr const char* kAboutRow = "关于";
  static constexpr const char* kClearCacheQuestion = "确定清除浏览缓存?";
  static constexpr const char* kClearedText = "成功清除缓存";
  static constexpr int kClearCacheAlertTag = 101;
  static constexpr int kLogoutAlertTag = 200;
  static constexpr int kSwitchTag = 101;
  static constexpr double kRowHeight = 44;

  explicit MoreViewController(std::string nibName = "MoreViewController");
  ~MoreViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override { return false; }
  void goBack();

  // The store page where the app is rated: "<app.review_site>/WebObjects/MZStore.woa/wa/
  // viewContentsUserReviews?type=Purple+Software&id=<app.store_id>".
  static std::string reviewUrl();

  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath) override { return kRowHeight; }
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;
  void customSwitchSetStatus(unsigned status) override;

  void clearCache();
  void clearSuccess();
  void delayToShowSuccess();
  void switchDownloadImage(const CustomSwitch& sw);
  void refreshUserIcon();
  void refreshMsgLabelInfo();
  void vanuLogout();
  // The logged-in community user's picture address, or "" when nobody is logged in.
  static std::string getUserIconUrl();

  kit::TableView& tableView() { return *tableView_; }
  const std::vector<std::string>& items() const { return items_; }

 private:
  std::shared_ptr<kit::TableViewCell> switchCell(kit::TableView& table);
  std::shared_ptr<kit::TableViewCell> linkCell(kit::TableView& table, const std::string& text);

  std::vector<std::string> items_;
  std::shared_ptr<kit::TableView> tableView_;
};
