#pragma once
// The friend picker's row: the friend's avatar (from the disk cache, else downloaded once and saved
// there) and nickname.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kit/HttpRequest.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"

// Fetches one avatar; a new start or cancel drops the running one.
class ImageDownloader {
 public:
  ImageDownloader() = default;
  ~ImageDownloader() { cancelDownload(); }
  ImageDownloader(const ImageDownloader&) = delete;
  ImageDownloader& operator=(const ImageDownloader&) = delete;

  void startDownload(const std::string& url);
  void cancelDownload();
  bool isDownloading() const { return connURL_ != nullptr; }
  // The downloaded bytes (a failure only ends the download).
  std::function<void(const std::string& bytes)> imageDidFishLoad;

 private:
  std::shared_ptr<kit::HttpRequest> connURL_;
};

class UITableViewFriendCell : public kit::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "friendCell";

  UITableViewFriendCell();

  void startDownloadHead(const std::string& url);
  void stopDownloadHead();
  bool setHeadPath(const std::filesystem::path& path);
  void setNick(const std::string& nick);
  // Shows the bytes as the avatar and keeps them on disk at the head path.
  void imageDidFishLoad(const std::string& bytes);

  kit::ImageView& imageviewHead() { return *imageviewHead_; }
  const kit::Label& nickLabel() const { return *nick_; }
  bool isDownloading() const { return imageDownloader_.isDownloading(); }

 private:
  ImageDownloader imageDownloader_;
  std::shared_ptr<kit::ImageView> imageviewHead_;
  std::shared_ptr<kit::Label> nick_;
  std::filesystem::path strHeadPath_;
};
