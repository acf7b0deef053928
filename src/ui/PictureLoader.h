#pragma once
// Pictures of the recipe service for the screens, each decoded once.
//
// A picture already decoded at the asked size comes from memory at once. Otherwise the disk cache
// entry under the MD5 of the URL is read and decoded on a worker; failing that, when the device is
// online, the URL is downloaded, stored in the disk cache (its default lifetime) and decoded on a
// worker. Pictures are aspect-filled to the asked size in pixels.
//
// One loader runs one load at a time: a new load or cancel() stops the one running, and a loader
// that is gone calls nobody. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/Background.h"
#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/LifeGuard.h"

class PictureLoader {
 public:
  // A null picture means there is none to be had (not cached and offline, the download failed, or
  // the bytes are no picture).
  using Done = std::function<void(const kit::Image& picture)>;

  explicit PictureLoader(std::chrono::milliseconds timeout);
  ~PictureLoader();
  PictureLoader(const PictureLoader&) = delete;
  PictureLoader& operator=(const PictureLoader&) = delete;

  // `onLoaded` runs on the main thread: before load() returns when the picture is in memory.
  void load(const std::string& url, int width, int height, Done onLoaded);
  void cancel();
  bool isLoading() const { return loading_; }
  // Whether the running load is downloading (it was in neither cache).
  bool isDownloading() const { return request_ != nullptr; }

  // The decoded pictures kept in memory, across all loaders.
  static std::size_t memoryCacheCount();
  static void clearMemoryCache();

 private:
  void download(const std::string& url, int width, int height, std::uint64_t load, Done onLoaded);
  void finish(std::uint64_t load, const std::string& memoryKey, const kit::Image& picture, const Done& onLoaded);

  std::chrono::milliseconds timeout_;
  std::uint64_t generation_ = 0;  // the current load; results of earlier ones are dropped
  bool loading_ = false;
  kit::CancelFlag work_;
  std::shared_ptr<kit::HttpRequest> request_;
  kit::LifeGuard guard_;
};
