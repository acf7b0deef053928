/*
 * Downloads an advert set on a detached thread and reports the outcome to a weakly held delegate.
 * startDownLoad admits one run at a time; downLoadThread logs in, fetches the payload, has
 * dataParse split it into JSON and GIF bytes, writes the GIF and logs out. parseJson builds the
 * set, with parseAdLink and urlAddAppid preparing its links. mutex_ guards the parameters, the
 * current version and the delegate pointer, and is not held while the delegate is called.
 */
#include "speech/frontend/adverts/DownLoadAdvertiseEngine.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <thread>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "speech/engine/msc_api.h"
#include "speech/frontend/support/CommonUtility.h"
#include "speech/frontend/support/EngineLogFolder.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechSettings.h"

namespace {

constexpr std::string_view kStartMarker = "<a href=\"";
constexpr std::string_view kMiddleMarker = "\">";
constexpr std::string_view kEndMarker = "</a>";

// The type is tested before get, which would throw on a number or null; such fields become "".
std::string stringField(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Three bytes form 24 bits, cut into four 6-bit indexes into the alphabet. "Man" is 0x4D616E,
// which gives 19, 22, 5 and 46, so "TWFu".
std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the unsigned char casts a byte above 127 could be sign-extended and spoil the higher
    // bits.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  // One byte left fills two symbols and two pads: "M" becomes "TQ==".
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    // Two bytes left fill three symbols and one pad: "Ma" becomes "TWE=".
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

void DownLoadAdvertiseEngine::setParam(const std::string& param) {
  std::lock_guard lock(mutex_);
  param_ = param;
}

void DownLoadAdvertiseEngine::setDelegate(std::weak_ptr<DownLoadAdvertiseEngineDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// The shared_ptr returned keeps the delegate alive while it is being called; it is null once the
// delegate is gone.
std::shared_ptr<DownLoadAdvertiseEngineDelegate> DownLoadAdvertiseEngine::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

bool DownLoadAdvertiseEngine::startDownLoad(const std::string& currentVersion) {
  // exchange tests and sets in one step, so of two callers at the same moment just one starts a
  // thread.
  if (running_.exchange(true)) return false;
  std::string param;
  {
    std::lock_guard lock(mutex_);
    currentVersion_ = currentVersion;
    param = param_;
  }
  // The captured self keeps the engine alive until the detached thread ends. param and
  // currentVersion are copies, so the request is built without touching the shared fields.
  std::thread([self = shared_from_this(), param, currentVersion] {
    self->downLoadThread(param, currentVersion);
    // Cleared after downLoadThread has returned, so a startDownLoad made from inside a delegate
    // report is refused.
    self->running_.store(false);
  }).detach();
  return true;
}

void DownLoadAdvertiseEngine::downLoadThread(std::string param, std::string currentVersion) {
  const auto values = CommonUtility::parseInitParam(param);
  const std::string appid = values.count("appid") ? values.at("appid") : std::string();
  const std::string deviceId = CommonUtility::deviceIdentifier();
  const std::string password = speech::settings::advertPassword.string();
  const std::string loginParams =
      "appid=" + speech::settings::advertAppId.string() + ",server_url=" + speech::settings::advertServiceUrl.string();
  useAppLogFolderForEngine();
  LogManager::showLog("MSPLogin:%d", MSPLogin(deviceId.c_str(), password.c_str(), loginParams.c_str()));
  const std::string downloadParams =
      "appid=" + appid + ",sub=iad,dtt=config,ver=" + currentVersion + ",devid=" + deviceId;
  unsigned int length = 0;
  int code = 0;
  const void* data = MSPDownloadData(downloadParams.c_str(), &length, &code);
  // The engine's buffer lives until its next call: copy it first.
  const std::string payload = code == 0 && data ? std::string(static_cast<const char*>(data), length) : std::string();
  // Fetched once for the whole run. With no delegate left, the payload is still parsed and the GIF
  // still written, just without a report.
  auto d = delegate();
  if (code != 0 || !data) {
    LogManager::showLog("***downLoadFail");
    if (d) d->downLoadFail(*this);
  } else {
    LogManager::showLog("***dataParse");
    AdvertPayload parsed = dataParse(payload);
    if (parsed.kind == AdvertPayload::Kind::Malformed) {
      if (d) d->downLoadFail(*this);
    } else if (parsed.kind == AdvertPayload::Kind::SameVersion) {
      if (d) d->versionNotChange(*this);
    } else if (auto path = writeGifFile(parsed.gif)) {
      // parseJson leaves imageName empty, as the path is known only after the GIF has been
      // written.
      parsed.data.animationImage.imageName = *path;
      if (d) d->downLoadSuccess(*this, parsed.data);
    } else {
      // A GIF that cannot be written fails the download; no set names a missing file.
      if (d) d->downLoadFail(*this);
    }
  }
  // Each branch above falls through to here, so the logout follows whatever the download brought.
  LogManager::showLog("MSPLogout:%d", MSPLogout());
}

// The payload is a four-byte big-endian length, that many bytes of JSON, then the GIF up to the
// end. A length of 00 00 01 2C is 300: the JSON takes bytes 4 to 303 and the GIF starts at 304.
AdvertPayload DownLoadAdvertiseEngine::dataParse(std::string_view payload) const {
  AdvertPayload out;
  if (payload.size() < 4) return out;
  const std::uint32_t length = (static_cast<std::uint32_t>(static_cast<unsigned char>(payload[0])) << 24) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(payload[1])) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(payload[2])) << 8) |
                               static_cast<unsigned char>(payload[3]);
  // The size test above keeps this subtraction from wrapping. Comparing 4 + length with the size
  // instead could wrap in 32 bits: 0xFFFFFFFF would become 3 and pass.
  if (length > payload.size() - 4) return out;
  const std::string_view json = payload.substr(4, length);
  LogManager::showLog("%.*s", static_cast<int>(json.size()), json.data());
  bool sameVersion = false;
  auto data = parseJson(json, &sameVersion);
  // Must come before the test of data, since parseJson returns nullopt for an unchanged version as
  // well as for bad JSON.
  if (sameVersion) {
    out.kind = AdvertPayload::Kind::SameVersion;
    return out;
  }
  if (!data) return out;
  out.kind = AdvertPayload::Kind::NewSet;
  out.data = std::move(*data);
  out.gif = std::string(payload.substr(4 + length));
  return out;
}

std::optional<AdvertiseData> DownLoadAdvertiseEngine::parseJson(std::string_view text, bool* sameVersion) const {
  if (sameVersion) *sameVersion = false;
  // The false argument turns exceptions off; bad text gives a discarded value, caught below.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  LogManager::showLog("######advertiseData jsonvalue:%.*s\n", static_cast<int>(text.size()), text.data());
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  AdvertiseData data;
  data.version = stringField(json, "version");
  {
    // The lock ends with this block because urlAddAppid, called further down, takes mutex_ itself.
    std::lock_guard lock(mutex_);
    if (data.version == currentVersion_) {
      if (sameVersion) *sameVersion = true;
      return std::nullopt;
    }
  }
  if (auto texts = json.find("lstexts"); texts != json.end() && texts->is_array())
    for (const auto& t : *texts)
      if (t.is_object()) data.lsTextsArray.push_back(stringField(t, "text"));
  if (auto animation = json.find("animation"); animation != json.end() && animation->is_object())
    if (animation->contains("link")) data.animationImage.link = urlAddAppid(stringField(*animation, "link"));
  if (auto links = json.find("adlinks"); links != json.end() && links->is_array()) {
    for (const auto& l : *links) {
      if (!l.is_object()) continue;
      if (auto parsed = parseAdLink(stringField(l, "link"))) data.adLinksArray.push_back(std::move(*parsed));
    }
  }
  return data;
}

// Cuts the line at the three markers. With the start marker at 4, the middle at 20 and the end at
// 26, the address is the 7 characters from 13, the link text the 4 from 22, and the rest begins at
// 30.
std::optional<AdLinks> DownLoadAdvertiseEngine::parseAdLink(const std::string& line) const {
  LogManager::showLog("start parseAdLink:%s", line.c_str());
  const std::size_t start = line.find(kStartMarker);
  const std::size_t middle = line.find(kMiddleMarker);
  const std::size_t end = line.find(kEndMarker);
  // A line without its three markers in order has no link to show: it is left out.
  if (start == std::string::npos || middle == std::string::npos || end == std::string::npos ||
      middle < start + kStartMarker.size() || end < middle + kMiddleMarker.size())
    return std::nullopt;
  AdLinks link;
  // The whole line is rebuilt as the text before the link, the link text and the text after it, so
  // linkText always occurs inside allText.
  link.allText = line.substr(0, start);
  link.linkText = line.substr(middle + kMiddleMarker.size(), end - middle - kMiddleMarker.size());
  link.allText += link.linkText;
  link.allText += line.substr(end + kEndMarker.size());
  link.linkUrl = urlAddAppid(line.substr(start + kStartMarker.size(), middle - start - kStartMarker.size()));
  LogManager::showLog("end parseAdLink:%s", line.c_str());
  return link;
}

std::string DownLoadAdvertiseEngine::urlAddAppid(const std::string& url) const {
  std::string param;
  {
    std::lock_guard lock(mutex_);
    param = param_;
  }
  const auto values = CommonUtility::parseInitParam(param);
  const std::string appid = values.count("appid") ? values.at("appid") : std::string();
  // The query names the app and the advert user; the password stays out of a link anyone may see.
  const std::string query = "appid=" + appid + "&usr=" + speech::settings::advertLinkUser.string();
  const std::string encoded = base64Encode(query);
  // An encoding of kMaxQueryEncoding characters or more is left out whole, since a cut one would
  // not decode to the full query.
  std::string result = encoded.size() < kMaxQueryEncoding ? url + "?" + encoded : url;
  // rfind from position 0 looks at the start of the string only. An address given without a scheme
  // gets one here, as isOpenableAdvertUrl would refuse it otherwise.
  if (result.rfind("http", 0) != 0) result = "http://" + result;
  return result;
}

// Names are in UTC with a resolution of one second, so two GIFs in the same second share a name;
// storeDataToFile allows for that. The 19 characters and the terminator fit the buffer.
std::string DownLoadAdvertiseEngine::getGifFileName() {
  const std::time_t t = std::chrono::system_clock::to_time_t(kit::now());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char name[32];
  std::strftime(name, sizeof name, "%Y-%m-%d-%H-%M-%S", &utc);
  return name;
}

// Returns the full path, which the manager's existence check uses as it stands; nullopt makes
// downLoadThread report a failure.
std::optional<std::string> DownLoadAdvertiseEngine::writeGifFile(std::string_view gif) const {
  LogManager::showLog("%%%%%%writeGifFile:%d", static_cast<int>(gif.size()));
  const std::string path = (kit::Paths::documents() / (getGifFileName() + ".gif")).string();
  LogManager::showLog("gifpath:%s", path.c_str());
  if (!kit::files::writeAtomically(path, gif, 0644)) {
    LogManager::showLog("不能生成gif文件");
    return std::nullopt;
  }
  LogManager::showLog("%%%%%%writeGifFile end ");
  return path;
}
