// The named-picture cache. Pictures are few and small; they stay for the life of the process, which
// also keeps each picture's pixels (and so its identity) alive for the name lookup. A picture is
// decoded outside the lock, by the first thread to ask for it (the main thread or the preloading
// worker); whoever asks for it meanwhile waits for that decoding.

#include <QImage>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/qt/ImageImpl.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"

namespace kit {
namespace {

struct Entry {
  Image image;
  std::string name;
  double scale = 1;
};

struct Cache {
  std::mutex mutex;
  std::condition_variable decoded;  // a name left `decoding`
  std::map<std::string, Entry> byName;
  std::map<const Image::Impl*, const Entry*> byPixels;
  std::set<std::string> decoding;
};

Cache& cache() {
  static Cache* c = new Cache();  // process lifetime (see above)
  return *c;
}

// "a.png" -> "a@2x.png"
std::string doubleName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return name + "@2x";
  return name.substr(0, dot) + "@2x" + name.substr(dot);
}

// Reads "name" from the resources (its "@2x" file first on a `retina` screen). Any thread, no lock.
Entry decode(const std::string& name, bool retina) {
  Entry entry;
  entry.name = name;
  if (retina && std::filesystem::exists(Paths::resource(doubleName(name)))) {
    if (auto img = Image::load(Paths::resource(doubleName(name)))) {
      entry.image = *img;
      entry.scale = 2;
    }
  }
  if (entry.image.isNull()) {
    if (auto img = Image::load(Paths::resource(name))) {
      entry.image = *img;
    } else {
      kit::log(LogLevel::Warning, "picture \"%s\" is missing from the resources", name.c_str());
      // An empty picture of its own, so that its name still shows in dumps.
      entry.image = Image(std::make_shared<const Image::Impl>());
    }
  }
  return entry;
}

// The cached picture of `name`, decoding it on this thread unless another thread already is.
Image cached(const std::string& name, bool retina) {
  Cache& c = cache();
  {
    std::unique_lock lock(c.mutex);
    c.decoded.wait(lock, [&] { return !c.decoding.contains(name); });
    if (auto it = c.byName.find(name); it != c.byName.end()) return it->second.image;
    c.decoding.insert(name);
  }
  Entry entry = decode(name, retina);
  std::lock_guard lock(c.mutex);
  auto [it, inserted] = c.byName.emplace(name, std::move(entry));
  c.byPixels[it->second.image.impl()] = &it->second;
  c.decoding.erase(name);
  c.decoded.notify_all();
  return it->second.image;
}

}  // namespace

Image imageNamed(const std::string& name) { return cached(name, Screen::scale() >= 2); }

void preloadImages(std::vector<std::string> names) {
  // Fire and forget: the cache outlives the process's end, so a worker still decoding then is harmless.
  std::thread([names = std::move(names), retina = Screen::scale() >= 2] {
    for (const std::string& name : names) cached(name, retina);
  }).detach();
}

std::string imageName(const Image& image) {
  if (!image.impl()) return {};
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  auto it = c.byPixels.find(image.impl());
  return it == c.byPixels.end() ? std::string() : it->second->name;
}

Size imageSize(const Image& image) {
  if (image.isNull()) return {0, 0};
  double scale = image.scale();
  {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (auto it = c.byPixels.find(image.impl()); it != c.byPixels.end()) scale = it->second->scale;
  }
  return {image.width() / scale, image.height() / scale};
}

}  // namespace kit
