/*
 * Downloads an avatar, shows it in the row and saves it to disk. The downloader holds at most one
 * request, and a non-null connURL_ means it is running. The cell hooks its own imageDidFishLoad()
 * into the downloader when constructed. Call setHeadPath() before starting a download, since the
 * path is read when the bytes arrive.
 */
#include "partners/tencent-weibo/composer/UITableViewFriendCell.h"

#include <chrono>

#include "kit/Image.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/tencent-weibo/composer/FileStreame.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

void ImageDownloader::startDownload(const std::string& url) {
  // Drops the earlier request so that its reply cannot replace the newer avatar.
  cancelDownload();
  connURL_ = kit::HttpRequest::create(url);
  connURL_->setCarriesNoSecret(true);  // a friend's avatar: the network names it, it holds no token
  connURL_->setDeadline(std::chrono::seconds(tencentweibo::settings::requestDeadlineSeconds.integer()));
  connURL_->setMaxBodyBytes(kPartnerMaxReplyBytes);
  // Captures this unguarded, so the destructor's cancel matters. Any status but 200 is treated as
  // an empty reply and never reaches the hook.
  connURL_->onFinished = [this](kit::HttpRequest& request) {
    const std::string bytes = request.responseStatusCode() == 200 ? request.responseData() : std::string();
    // Cleared before the hook runs, so isDownloading() is already false there and the hook may
    // start another download.
    connURL_.reset();
    if (!bytes.empty() && imageDidFishLoad) imageDidFishLoad(bytes);
  };
  connURL_->onFailed = [this](kit::HttpRequest&) { connURL_.reset(); };
  connURL_->startDetached();
}

void ImageDownloader::cancelDownload() {
  if (!connURL_) return;
  connURL_->cancel();
  connURL_.reset();
}

// Laid out for a row 55 pt high and 320 pt wide: the 35 pt avatar has 10 pt above and below, and
// the separator fills the last point.
UITableViewFriendCell::UITableViewFriendCell() : kit::TableViewCell(kit::TableViewCellStyle::Default, kIdentifier) {
  imageviewHead_ = std::make_shared<kit::ImageView>(kit::Rect{10, 10, 35, 35});
  imageviewHead_->setCornerRadius(5);
  imageviewHead_->setClipsToBounds(true);
  contentView().addSubview(imageviewHead_);
  nick_ = std::make_shared<kit::Label>(kit::Rect{55, 0, 200, 55});
  nick_->setFont(kit::Font::system(15));
  nick_->setTextColor(kit::Color::black());
  nick_->setBackgroundColor(kit::Color::clear());
  contentView().addSubview(nick_);
  auto separator = std::make_shared<kit::ImageView>(kit::Rect{0, 54, 320, 1});
  if (auto line = kit::Image::named("separatorLine.png")) separator->setImage(*line);
  contentView().addSubview(separator);
  imageDownloader_.imageDidFishLoad = [this](const std::string& bytes) { imageDidFishLoad(bytes); };
}

void UITableViewFriendCell::startDownloadHead(const std::string& url) { imageDownloader_.startDownload(url); }

void UITableViewFriendCell::stopDownloadHead() { imageDownloader_.cancelDownload(); }

// An empty path is refused and the earlier one stays in force.
bool UITableViewFriendCell::setHeadPath(const std::filesystem::path& path) {
  if (path.empty()) return false;
  strHeadPath_ = path;
  return true;
}

void UITableViewFriendCell::setNick(const std::string& nick) { nick_->setText(nick); }

void UITableViewFriendCell::imageDidFishLoad(const std::string& bytes) {
  auto image = kit::Image::decode(bytes);
  // Undecodable bytes leave both the shown avatar and the saved file as they were.
  if (!image) return;
  // Shown before saving, and the save's result is ignored, so a disk failure does not affect the
  // row.
  imageviewHead_->setImage(*image);
  (void)FileStreame::saveHeadToFile(*image, strHeadPath_);
}
