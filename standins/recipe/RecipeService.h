#pragma once
// The recipe-service stand-in: the maker's recipe, search, author, update, push and statistics
// requests under "/rireze/mtmpfile/", served on two loopback ports that stand for the host used on
// Wi-Fi and the host used on mobile data. Both ports serve the same paths and share one request log
// and one set of misbehaviour switches.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "recipe/Community.h"
#include "common/HttpStandin.h"
#include "common/Misbehaviour.h"
#include "common/RequestLog.h"
#include "recipe/SampleData.h"

namespace standins::recipe {

inline constexpr const char* kPathPrefix = "/rireze/mtmpfile/";
// The page the update offer's "马上升级" leads to (StoreRoutes.cpp).
inline constexpr const char* kDownloadPage = "/lumora/download";

// What the update check offers (an update is offered when the client's version differs from it).
// An `appUrl` that is a path names the stand-in's own download page, on the host the client asked.
struct UpdateOffer {
  std::string version = "2.1";
  std::string appUrl = kDownloadPage;
  std::string detail = "新版本：更多菜谱，搜索更快。";
  bool available = true;
};

// The folder the build drew the sample pictures into (its pics/ subfolder).
std::filesystem::path defaultDataDir();

class RecipeService {
 public:
  // `dataDir` holds pics/ with the generated pictures.
  explicit RecipeService(std::filesystem::path dataDir = defaultDataDir());
  ~RecipeService();

  // Starts both servers (0 picks free ports). False when a port cannot be bound.
  bool start(int wifiPort, int wwanPort);
  void stop();
  int wifiPort() const;
  int wwanPort() const;

  RequestLog& requests() { return log_; }
  Misbehaviours& misbehaviour() { return misbehaviours_; }
  const SampleData& data() const { return sampleData(); }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  Community& community() { return community_; }

  UpdateOffer updateOffer() const;
  void setUpdateOffer(UpdateOffer offer);

 private:
  void addRoutes(HttpStandin& server);

  std::filesystem::path dataDir_;
  RequestLog log_;
  Misbehaviours misbehaviours_;
  std::unique_ptr<HttpStandin> wifi_;
  std::unique_ptr<HttpStandin> wwan_;
  mutable std::mutex offerMutex_;
  UpdateOffer offer_;
  Community community_;
};

}  // namespace standins::recipe
