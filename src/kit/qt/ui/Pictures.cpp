// The named-picture cache. Pictures are few and small; they stay for the life of the process, which
// also keeps each picture's pixels (and so its identity) alive for the name lookup.

#include <QImage>

#include <filesystem>
#include <map>
#include <mutex>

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
  std::map<std::string, Entry> byName;
  std::map<const Image::Impl*, const Entry*> byPixels;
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

}  // namespace

Image imageNamed(const std::string& name) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (auto it = c.byName.find(name); it != c.byName.end()) return it->second.image;
  Entry entry;
  entry.name = name;
  const bool retina = Screen::scale() >= 2;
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
  auto [it, inserted] = c.byName.emplace(name, std::move(entry));
  c.byPixels[it->second.image.impl()] = &it->second;
  return it->second.image;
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
