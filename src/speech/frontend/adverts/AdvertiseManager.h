#pragma once
// The shared owner of the current advert set: read from "advertiseData.plist" on the first request
// (or after a failed download), the built-in default set when there is none, and merged with what
// the advert download brings.
// Threads: instance and unInit from any thread (locked); getAdvertiseData on the main thread; the
// download's reports on the download thread. The set is behind mutex_, so a merge never meets a read.
// A holder of the manager keeps it alive after unInit (the next instance() makes a new one).
#include <memory>
#include <mutex>
#include <string>

#include "speech/frontend/adverts/AdvertiseData.h"
#include "speech/frontend/adverts/DownLoadAdvertiseEngine.h"

class AdvertiseManager : public DownLoadAdvertiseEngineDelegate, public std::enable_shared_from_this<AdvertiseManager> {
 public:
  static std::shared_ptr<AdvertiseManager> instance();
  static void unInit();

  void setParam(const std::string& param);
  // The current set (a copy the caller keeps).
  std::shared_ptr<const AdvertiseData> getAdvertiseData();
  static AdvertiseData getDefaultAdvertiseData();
  static std::string getAdvertiseFileName();
  bool readDataFromFile();
  void storeDataToFile(const AdvertiseData& data);
  void print(const AdvertiseData& data) const;
  DownLoadAdvertiseEngine& engine() { return *engine_; }
  bool isFirstStart() const;

  void downLoadSuccess(DownLoadAdvertiseEngine&, const AdvertiseData& data) override;
  void downLoadFail(DownLoadAdvertiseEngine&) override;
  void versionNotChange(DownLoadAdvertiseEngine&) override {}

 private:
  AdvertiseManager();
  mutable std::mutex mutex_;
  std::shared_ptr<const AdvertiseData> advertiseData_;
  std::shared_ptr<DownLoadAdvertiseEngine> engine_;
  bool isFirstStart_ = true;
};
