#pragma once
// The system settings screen ("系统设置"): the upload picture quality (low, medium, high, kept as
// "0", "1" or "2" under "imageQuality") and a row that shows the disk cache's size and clears it.
// The size is worked out off the main thread each time the screen appears; the row says so meanwhile.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

class SetViewController : public kit::ViewController,
                          public kit::TableViewDataSource,
                          public kit::TableViewDelegate,
                          public kit::AlertViewDelegate {
 public:
  static constexpr const char* kImageQualityKey = "imageQuality";
  static constexpr int kMarkTag = 1000;

  explicit SetViewController(std::string nibName = "SetViewController");

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void back();

  int numberOfSections(kit::TableView&) override { return 4; }
  int numberOfRows(kit::TableView&, int) override { return 1; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath) override { return 50; }
  double heightForHeader(kit::TableView&, int section) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView&, int section) override;
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  void clearCache();
  void clearSuccess();
  void delayToShowSuccess();

  // The sizes of the files directly inside `folder` (not its subfolders); 0 when it cannot be listed.
  static std::uint64_t folderSize(const std::filesystem::path& folder);
  // "共%dK (点此清除缓存)" below 1048576 bytes, else "共%dM (点此清除缓存)", rounded down.
  static std::string imageCacheStr(std::uint64_t bytes);

  // The cache row before its size is known.
  static constexpr const char* kMeasuringText = "正在计算缓存大小 (点此清除缓存)";

  kit::TableView& tableView() { return *tableView_; }

 private:
  // Works the cache's size out on a worker (a walk of thousands of files), then shows it.
  void measureCache();

  std::vector<std::string> level_;
  std::optional<std::uint64_t> cacheBytes_;
  std::shared_ptr<kit::TableView> tableView_;
};
