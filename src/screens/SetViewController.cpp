/*
 * Runs a four-section table with one row per section: sections 0 to 2 pick the upload quality and
 * section 3 shows the cache size. The section number is also the stored choice, so the labels, the
 * saved value and the tick mark share one index. The size arrives from a background measure that
 * fills cacheBytes_ and reloads the table. Tapping the cache row leads through an alert to a
 * background clear, a fixed pause and a new measure, with the progress display up for the whole
 * chain.
 */
#include "screens/SetViewController.h"

#include <chrono>
#include <system_error>

#include "kit/Background.h"
#include "kit/Log.h"
#include "kit/Timer.h"
#include "kit/UserDefaults.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/TabBarController.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "ui/MyBarButton.h"
#include "ui/MyBarButtonItem.h"
#include "ui/TableScreenRoot.h"

namespace {

constexpr std::chrono::milliseconds kSuccessDelay{1500};
// Has to stay just past the quality sections: cellForRow looks up level_, which has three entries,
// with every other section number.
constexpr int kCacheSection = 3;
const kit::Color kText = kit::Color::rgb(140, 135, 134);

std::shared_ptr<kit::TableViewCell> roundCell(const std::string& identifier) {
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, identifier);
  auto background = std::make_shared<kit::ImageView>();
  background->setImage(kit::imageNamed("round_cell_bg.png"));
  cell->setBackgroundView(background);
  cell->textLabel().setTextColor(kText);
  cell->textLabel().setBackgroundColor(kit::Color::clear());
  return cell;
}

}  // namespace

SetViewController::SetViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {
  setTitle("系统设置");
  navigationItem().setTitleView(MyBarButtonItem::titleView(title()));
  // The position is the value that gets saved, so changing the order would change the meaning of
  // choices already stored.
  level_ = {"低", "中", "高"};
  auto backButton = std::make_shared<MyBarButton>(
      kit::imageNamed("1.png"), lifeGuard(), [this] { back(); }, kit::ControlEvent::TouchUpInside, "返回");
  if (auto* button = dynamic_cast<kit::Button*>(backButton->viewWithTag(MyBarButton::kButtonTag)))
    button->titleLabel().setFont(kit::Font::system(14));
  navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(backButton));
}

void SetViewController::back() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void SetViewController::loadView() {
  // The helper fills tableView_ through its second argument, so it has to run before the table is
  // touched below.
  auto root = makeTableScreenRoot({320, 416}, tableView_);
  tableView_->setBackgroundColor(kit::Color::clear());
  tableView_->setSeparatorStyleNone(true);
  setView(root);
}

void SetViewController::viewDidLoad() {
  view().setBackgroundColor(kit::Color::grey(250 / 255.0));
  if (auto* tabs = dynamic_cast<kit::TabBarController*>(parentViewController()))
    tabs->navigationItem().setTitleView(MyBarButtonItem::titleView(title()));
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
}

void SetViewController::viewWillAppear(bool) {
  // cacheBytes_ is not cleared here, so a return to the screen shows the last known size at once
  // and the new measure then replaces it.
  tableView_->reloadData();
  measureCache();
}

void SetViewController::measureCache() {
  // The first lambda runs on the worker and touches no member; cacheBytes_ and the table are
  // changed in the second one only.
  kit::runInBackground<std::uint64_t>(
      lifeGuard(), [](const kit::CancelFlag&) { return DiskCache::sharedCache().sizeInBytes(); },
      [this](std::uint64_t bytes) {
        cacheBytes_ = bytes;
        tableView_->reloadData();
      });
}

double SetViewController::heightForHeader(kit::TableView&, int section) {
  // Sections 1 and 2 get no header, so the three quality rows read as one group under the title of
  // section 0.
  return section == 0 || section == kCacheSection ? 40 : 0;
}

std::shared_ptr<kit::View> SetViewController::viewForHeader(kit::TableView&, int section) {
  if (section != 0 && section != kCacheSection) return nullptr;
  auto header = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 40});
  auto label = std::make_shared<kit::Label>(kit::Rect{10, 0, 320, 40});
  label->setFont(kit::Font::boldSystem(18));
  label->setTextColor(kText);
  label->setText(section == 0 ? "上传图片质量" : "清除浏览缓存");
  header->addSubview(label);
  return header;
}

std::shared_ptr<kit::TableViewCell> SetViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  if (ip.section == kCacheSection) {
    // The cache row has its own reuse identifier because cells of the other kind carry a tick
    // picture and cannot be highlighted.
    auto cell = table.dequeueReusableCell("CellC");
    if (!cell) cell = roundCell("CellC");
    cell->textLabel().setText(cacheBytes_ ? imageCacheStr(*cacheBytes_) : kMeasuringText);
    kit::logText(kit::LogLevel::Debug, "cell called");
    return cell;
  }
  auto cell = table.dequeueReusableCell("CellA");
  if (!cell) {
    cell = roundCell("CellA");
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    auto mark = std::make_shared<kit::ImageView>(kit::Rect{270, 12, 25, 25});
    mark->setTag(kMarkTag);
    cell->contentView().addSubview(mark);
  }
  cell->textLabel().setText(level_[static_cast<std::size_t>(ip.section)]);
  // The saved text is compared as a number with the section: a stored "2" ticks the third row, 高.
  const bool chosen = longValue(kit::UserDefaults::standard().stringForKey(kImageQualityKey)) == ip.section;
  if (auto* mark = dynamic_cast<kit::ImageView*>(cell->contentView().viewWithTag(kMarkTag)))
    mark->setImage(kit::imageNamed(chosen ? "xuanzhong.png" : "buxuanzhong.png"));
  return cell;
}

void SetViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
  if (ip.section == kCacheSection) {
    kit::AlertView::make("确定清除浏览缓存?", "", this, "取消", {"确定"})->show();
    return;
  }
  auto& defaults = kit::UserDefaults::standard();
  // Saved as text, since cellForRow reads it back with stringForKey.
  defaults.setChoice(kImageQualityKey, std::to_string(ip.section));
  (void)defaults.synchronize();
  // The whole table is redrawn because two rows change: the old choice loses its tick and the new
  // one gains it.
  table.reloadData();
}

void SetViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (buttonIndex != alert.firstOtherButtonIndex()) return;
  kit::ProgressHud::showInView(&view());
  clearCache();
}

void SetViewController::clearCache() {
  kit::runInBackground(
      lifeGuard(), [](const kit::CancelFlag&) { DiskCache::sharedCache().clearCache(); }, [this] { clearSuccess(); });
}

void SetViewController::clearSuccess() {
  // Holds the progress display for another 1.5 seconds after the clear has ended.
  kit::callAfter(lifeGuard(), kSuccessDelay, [this] { delayToShowSuccess(); });
}

void SetViewController::delayToShowSuccess() {
  // Drops the old size first, so the row shows the measuring text and not the size from before the
  // clear.
  cacheBytes_.reset();
  tableView_->reloadData();
  measureCache();
  kit::logText(kit::LogLevel::Debug, "clearSucess");
  kit::ProgressHud::dismissWithSuccess("成功清除缓存");
}

std::uint64_t SetViewController::folderSize(const std::filesystem::path& folder) {
  std::error_code ec;
  // With the error code a folder that cannot be opened ends in the check below and not in an
  // exception.
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  std::uint64_t total = 0;
  for (const auto& entry : it) {
    if (!entry.is_regular_file(ec)) continue;
    const auto size = entry.file_size(ec);
    if (!ec) total += size;  // a file that vanished while counted adds nothing
  }
  return total;
}

std::string SetViewController::imageCacheStr(std::uint64_t bytes) {
  constexpr std::uint64_t kMegabyte = 1048576;
  // Whole-number division rounds down: 1000 bytes give 0K, 1048575 give 1023K and 1572864 give 1M.
  if (bytes < kMegabyte) return "共" + std::to_string(bytes / 1024) + "K (点此清除缓存)";
  return "共" + std::to_string(bytes / kMegabyte) + "M (点此清除缓存)";
}
