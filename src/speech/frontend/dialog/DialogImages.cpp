/*
 * Finds a picture by name in the artwork table, decodes it on the first request and answers later
 * requests from a cache, all under one mutex.
 */
#include <map>
#include <mutex>

#include "kit/Log.h"
#include "speech/frontend/dialog/DialogArtwork.h"

kit::Image dialogImage(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, kit::Image> decoded;
  std::lock_guard lock(mutex);
  if (auto found = decoded.find(name); found != decoded.end()) return found->second;
  for (const ArtworkEntry& entry : dialogArtworkTable()) {
    if (name != entry.name) continue;
    auto image = kit::Image::decode(std::string_view(reinterpret_cast<const char*>(entry.data), entry.size));
    // Failures are not cached, so an entry that does not decode is tried and logged again on each
    // request.
    if (!image) {
      kit::log(kit::LogLevel::Error, "dialog picture %s does not decode", entry.name);
      return {};
    }
    return decoded[name] = image->withScale(2.0);
  }
  return {};
}
