// Fuzzes the advert download's payload: a 4-byte big-endian length, that much JSON, then a GIF.
// Any bytes must give a set, "same version" or a failure; a set's links must be web addresses
// ending in the one query that names the app and the link user (no password, no line breaks).
#include "speech/frontend/adverts/DownLoadAdvertiseEngine.h"
#include "speech/frontend/support/SpeechSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

void checkLink(const std::string &url, const std::string &query) {
  if (url.rfind("http", 0) != 0) __builtin_trap();
  if (url.size() < query.size() || url.compare(url.size() - query.size(), query.size(), query) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const auto engine = [] {
    auto e = std::make_shared<DownLoadAdvertiseEngine>();
    e->setParam("appid=fuzz,vad_timeout=2000");
    return e;
  }();
  static const std::string query = "?" + base64Encode("appid=fuzz&usr=" + speech::settings::advertLinkUser.string());
  const std::string_view payload(reinterpret_cast<const char *>(data), size);
  const AdvertPayload parsed = engine->dataParse(payload);
  if (parsed.kind != AdvertPayload::Kind::NewSet) {
    if (!parsed.gif.empty()) __builtin_trap();
    return 0;
  }
  if (parsed.gif.size() + 4 > size) __builtin_trap();
  if (!parsed.data.animationImage.link.empty()) checkLink(parsed.data.animationImage.link, query);
  for (const AdLinks &link : parsed.data.adLinksArray) {
    checkLink(link.linkUrl, query);
    if (link.allText.find(link.linkText) == std::string::npos) __builtin_trap();
  }
  return 0;
}
