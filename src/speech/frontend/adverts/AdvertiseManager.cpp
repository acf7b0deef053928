/*
 * Holds the current advert set and feeds it from the archive, the built-in default and the
 * download engine's reports. getAdvertiseData loads the set while isFirstStart_ is true; a
 * successful download is merged into it and archived, and a failed one raises the flag again. The
 * set is an immutable object replaced under mutex_, so a pointer already handed out keeps its old
 * content.
 */
#include "speech/frontend/adverts/AdvertiseManager.h"

#include <filesystem>

#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechSettings.h"

namespace {

// Built on first use, so a call during static initialisation finds a constructed mutex.
std::mutex& singletonLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<AdvertiseManager>& singleton() {
  static std::shared_ptr<AdvertiseManager> manager;
  return manager;
}

// With the error_code overload a file system error counts as "not there" instead of throwing.
bool fileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace

std::shared_ptr<AdvertiseManager> AdvertiseManager::instance() {
  std::lock_guard lock(singletonLock());
  auto& manager = singleton();
  if (!manager) {
    manager.reset(new AdvertiseManager());
    // The engine keeps a weak reference, so manager and engine do not own each other in a cycle.
    // This cannot move into the constructor, where no shared_ptr owns the manager yet.
    manager->engine_->setDelegate(manager);
  }
  return manager;
}

void AdvertiseManager::unInit() {
  std::lock_guard lock(singletonLock());
  singleton().reset();
}

AdvertiseManager::AdvertiseManager() : engine_(std::make_shared<DownLoadAdvertiseEngine>()) {}

void AdvertiseManager::setParam(const std::string& param) {
  LogManager::showLog("\n setParam param=%s", param.c_str());
  engine_->setParam(param);
}

bool AdvertiseManager::isFirstStart() const {
  std::lock_guard lock(mutex_);
  return isFirstStart_;
}

std::shared_ptr<const AdvertiseData> AdvertiseManager::getAdvertiseData() {
  bool load = false;
  {
    // The flag is read and cleared in one locked step, then the lock is released: readDataFromFile
    // takes mutex_ itself and would deadlock under it.
    std::lock_guard lock(mutex_);
    load = isFirstStart_;
    isFirstStart_ = false;
  }
  if (load && !readDataFromFile()) {
    std::lock_guard lock(mutex_);
    advertiseData_ = std::make_shared<const AdvertiseData>(getDefaultAdvertiseData());
  }
  std::lock_guard lock(mutex_);
  return advertiseData_;
}

AdvertiseData AdvertiseManager::getDefaultAdvertiseData() {
  const std::string help = speech::settings::helpPageUrl();
  AdvertiseData data;
  data.version = AdvertiseData::kDefaultVersion;
  data.adLinksArray = {
      {"语音识别技术由云听科技提供", "云听科技", help},
      {"云听科技语音云,听懂您的每一句话", "云听科技", help},
  };
  data.lsTextsArray = {"请保持语气平稳、语速适中", "请距离麦克风10厘米左右", "请在相对安静的环境下使用",
                       "您可以一次说几句话哦"};
  data.animationImage = {help, (kit::Paths::documents() / "2011-08-17-10-53-49.gif").string()};
  return data;
}

std::string AdvertiseManager::getAdvertiseFileName() {
  LogManager::showLog("path number is :%d", 1);
  return (kit::Paths::documents() / "advertiseData.plist").string();
}

bool AdvertiseManager::readDataFromFile() {
  auto value = kit::unarchiveFromFile(getAdvertiseFileName());
  // A failed read and a failed parse both end as an error in data, so one branch below handles
  // them.
  auto data = value ? AdvertiseData::fromValue(*value) : std::unexpected(value.error());
  std::lock_guard lock(mutex_);
  if (!data) {
    // Dropping the old set leaves advertiseData_ null until getAdvertiseData puts the default in.
    advertiseData_.reset();
    return false;
  }
  advertiseData_ = std::make_shared<const AdvertiseData>(std::move(*data));
  print(*advertiseData_);
  return true;
}

void AdvertiseManager::storeDataToFile(const AdvertiseData& incoming) {
  LogManager::showLog("%%%%%%storeDataToFile");
  // Held through the file write too, so the set in memory and the archive change together with
  // respect to other merges.
  std::lock_guard lock(mutex_);
  AdvertiseData merged = advertiseData_ ? *advertiseData_ : getDefaultAdvertiseData();
  merged.version = incoming.version;
  // An empty list means "nothing new", so the old lines stay although the version moves on.
  if (!incoming.adLinksArray.empty()) merged.adLinksArray = incoming.adLinksArray;
  if (!incoming.lsTextsArray.empty()) merged.lsTextsArray = incoming.lsTextsArray;
  // Image and link are replaced as a pair, and just when the new GIF is on disk; otherwise the old
  // animation keeps its own link.
  if (fileExists(incoming.animationImage.imageName)) {
    // The old GIF goes, unless the new one was written to the same path (same second).
    if (merged.animationImage.imageName != incoming.animationImage.imageName) {
      std::error_code ignored;
      std::filesystem::remove(merged.animationImage.imageName, ignored);
    }
    merged.animationImage = incoming.animationImage;
  }
  advertiseData_ = std::make_shared<const AdvertiseData>(merged);
  (void)kit::archiveToFile(getAdvertiseFileName(), merged.toValue());
  LogManager::showLog("%%%%%%storeDataToFile end ");
}

void AdvertiseManager::print(const AdvertiseData& data) const {
  LogManager::showLog("version:%s", data.version.c_str());
  LogManager::showLog("animationImage:%s,%s", data.animationImage.imageName.c_str(), data.animationImage.link.c_str());
  for (std::size_t i = 0; i < data.lsTextsArray.size(); ++i)
    LogManager::showLog("i:%d,str:%s", static_cast<int>(i), data.lsTextsArray[i].c_str());
  for (std::size_t i = 0; i < data.adLinksArray.size(); ++i) {
    const AdLinks& l = data.adLinksArray[i];
    LogManager::showLog("i=%d:%s,%s,%s", static_cast<int>(i), l.allText.c_str(), l.linkUrl.c_str(), l.linkText.c_str());
  }
}

void AdvertiseManager::downLoadSuccess(DownLoadAdvertiseEngine&, const AdvertiseData& data) { storeDataToFile(data); }

void AdvertiseManager::downLoadFail(DownLoadAdvertiseEngine&) {
  std::lock_guard lock(mutex_);
  // The next getAdvertiseData reads the archive again; until then the set in memory stays as it
  // is.
  isFirstStart_ = true;
}
