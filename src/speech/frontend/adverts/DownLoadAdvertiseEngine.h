#pragma once
// The advert download: logs in to the speech service with the advert user, downloads the advert
// payload (a 4-byte big-endian length, that much JSON, then a GIF), parses it into an advert set,
// writes the GIF into Documents and reports to its delegate.
// Threads: startDownLoad returns at once; everything after runs on a thread of its own, which
// holds the engine and its delegate alive and calls the delegate there. One download at a time.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "speech/frontend/adverts/AdvertiseData.h"

class DownLoadAdvertiseEngine;

class DownLoadAdvertiseEngineDelegate {
 public:
  virtual ~DownLoadAdvertiseEngineDelegate() = default;
  virtual void downLoadSuccess(DownLoadAdvertiseEngine&, const AdvertiseData&) {}
  virtual void downLoadFail(DownLoadAdvertiseEngine&) {}
  virtual void versionNotChange(DownLoadAdvertiseEngine&) {}
};

// What a payload holds, before anything is written.
struct AdvertPayload {
  enum class Kind { NewSet, SameVersion, Malformed } kind = Kind::Malformed;
  AdvertiseData data;
  std::string gif;
};

class DownLoadAdvertiseEngine : public std::enable_shared_from_this<DownLoadAdvertiseEngine> {
 public:
  static constexpr std::size_t kMaxQueryEncoding = 1000;

  void setParam(const std::string& param);
  void setDelegate(std::weak_ptr<DownLoadAdvertiseEngineDelegate> delegate);
  // Starts a download on its own thread; false (nothing started) while one runs.
  bool startDownLoad(const std::string& currentVersion);
  bool isRunning() const { return running_.load(); }

  // The steps, usable on their own (tests, fuzzing).
  AdvertPayload dataParse(std::string_view payload) const;
  std::optional<AdvertiseData> parseJson(std::string_view json, bool* sameVersion) const;
  // One "adlinks" line in anchor form; nullopt when its anchor markers are missing or out of order.
  std::optional<AdLinks> parseAdLink(const std::string& line) const;
  std::string urlAddAppid(const std::string& url) const;
  // Writes the GIF to Documents/<UTC time>.gif; the path, or nullopt when it cannot be written.
  std::optional<std::string> writeGifFile(std::string_view gif) const;
  static std::string getGifFileName();

 private:
  void downLoadThread(std::string param, std::string currentVersion);
  std::shared_ptr<DownLoadAdvertiseEngineDelegate> delegate() const;

  mutable std::mutex mutex_;
  std::string param_;
  std::string currentVersion_;
  std::weak_ptr<DownLoadAdvertiseEngineDelegate> delegate_;
  std::atomic<bool> running_{false};
};

std::string base64Encode(std::string_view bytes);
