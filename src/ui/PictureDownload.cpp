#include "ui/PictureDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>

#include "kit/Background.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "model/StringHelper.h"
#include "net/RecipeRequest.h"
#include "store/DiskCache.h"

namespace {

namespace fs = std::filesystem;

// When this run began, on the clock files are stamped with. One copy of the app runs in a home at a
// time, so a download file last written before then is an earlier run's: a picture it never got to
// read, or the empty name it held. A second's grace for the coarser stamp a file gets.
const fs::file_time_type kRunBegan = fs::file_time_type::clock::now() - std::chrono::seconds(1);

// Download files are named by a number alone (newDownloadFile, the detail screen's pictures).
bool isDownloadFileName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool isEarlierRunsDownload(const fs::directory_entry& entry) {
  std::error_code error;
  if (!isDownloadFileName(entry.path().filename().string())) return false;
  if (entry.symlink_status(error).type() != fs::file_type::regular || error) return false;
  const auto written = fs::last_write_time(entry.path(), error);
  return !error && written < kRunBegan;
}

// Removes the whole download files earlier runs left in `folder`; how many went.
std::size_t removeEarlierRunsDownloads(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (isEarlierRunsDownload(*it) && fs::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

}  // namespace

namespace picturedownload {

std::filesystem::path newDownloadFile() {
  static std::mt19937 random{std::random_device{}()};
  std::error_code ignored;
  std::filesystem::create_directories(kit::Paths::tmp(), ignored);
  for (;;) {
    const auto value = static_cast<std::int32_t>(random());
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    const std::filesystem::path file = kit::Paths::tmp() / std::to_string(magnitude);
    // O_EXCL: a name another download holds is never handed out twice.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return file;
    }
    if (errno != EEXIST) return file;  // tmp/ not writable: the request reports the failure
  }
}

bool isPictureReply(const kit::HttpRequest& request) {
  if (request.responseStatusCode() != 200 || request.error()) return false;
  const std::string type = request.responseHeaders().get("Content-Type");
  return type == "image/jpeg" || type == "image/png";
}

void readDownloadedPicture(const kit::LifeGuard& owner, const std::filesystem::path& file, std::string cacheKey,
                           std::function<void(kit::Image)> done) {
  DiskCache* cache = &DiskCache::sharedCache();
  kit::runInBackground<kit::Image>(
      owner,
      [cache, file, cacheKey = std::move(cacheKey)](const kit::CancelFlag&) {
        // Never more than a picture can be: the download was bounded so, and a larger file is none.
        const std::string bytes = kit::files::readAtMost(file, net::maxPictureBytes()).value_or("");
        discardDownload(file);
        auto picture = kit::Image::decode(bytes);
        if (!picture || picture->isNull()) return kit::Image();
        (void)cache->setData(cacheKey, bytes);
        return *picture;
      },
      std::move(done));
}

void discardDownload(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

void finishDownload(const kit::LifeGuard& owner, const kit::HttpRequest& request,
                    std::function<void(const std::string& identify, kit::Image)> done) {
  std::string identify = request.userInfo().at("identify");
  if (!isPictureReply(request)) {
    discardDownload(request.downloadDestination());
    done(identify, kit::Image());
    return;
  }
  // Reading and decoding the file is no work for the main thread.
  readDownloadedPicture(owner, request.downloadDestination(), md5(request.userInfo().at("url")),
                        [identify = std::move(identify), done = std::move(done)](kit::Image picture) {
                          done(identify, std::move(picture));
                        });
}

void failDownload(const kit::HttpRequest& request) {
  kit::logText(kit::LogLevel::Warning, "downloadImageFail");
  discardDownload(request.downloadDestination());
}

void removeLeftoverDownloads() {
  auto removed = kit::files::removeLeftoverDownloads(kit::Paths::tmp());
  if (!removed)
    kit::log(kit::LogLevel::Warning, "leftover downloads: %s", removed.error().describe().c_str());
  else if (*removed > 0)
    kit::log(kit::LogLevel::Info, "removed %zu unfinished downloads", *removed);
  if (const std::size_t unread = removeEarlierRunsDownloads(kit::Paths::tmp()); unread > 0)
    kit::log(kit::LogLevel::Info, "removed %zu downloads an earlier run left unread", unread);
}

}  // namespace picturedownload
