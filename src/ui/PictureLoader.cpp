/*
 * Delivers a picture filled to a wanted size, trying memory, then the disk cache, then the
 * network. Disk reads and decoding run in the background, and their results come back to finish,
 * which stores the picture in memory and calls the caller's callback; a null picture means
 * failure. Each load remembers the generation it began with, and a late result whose number no
 * longer matches is dropped. The memory cache has no lock, so the background work must leave it
 * alone.
 */
#include "ui/PictureLoader.h"

#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

#include "model/ImageUtil.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "store/DiskCache.h"
#include "net/RecipeRequest.h"

namespace {

// Decoded pictures by URL and size, least recently used first out, within a byte budget that keeps
// a screenful of recipe pages and their neighbours.
class MemoryCache {
 public:
  static constexpr std::size_t kBudgetBytes = 16 * 1024 * 1024;

  static MemoryCache& shared() {
    static MemoryCache* cache = new MemoryCache();  // pictures may be asked for until the end
    return *cache;
  }

  std::optional<kit::Image> get(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    // Moving the list node to the front leaves its iterator valid, so index_ needs no update.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->picture;
  }

  void put(const std::string& key, const kit::Image& picture) {
    // An entry under the same key goes first, along with its bytes; otherwise its size would stay
    // in the total for good.
    if (auto it = index_.find(key); it != index_.end()) {
      bytes_ -= it->second->bytes;
      entries_.erase(it->second);
      index_.erase(it);
    }
    // Counted at four bytes a pixel: a 320 x 240 picture takes 307200, so 54 of them fit the
    // budget. The casts come before the product so that it is not worked out in int.
    const std::size_t size = static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()) * 4;
    entries_.push_front({key, picture, size});
    index_[key] = entries_.begin();
    bytes_ += size;
    // The newest entry stays even when it exceeds the budget alone. The index entry is erased
    // before the list node because the key is read from that node.
    while (bytes_ > kBudgetBytes && entries_.size() > 1) {
      bytes_ -= entries_.back().bytes;
      index_.erase(entries_.back().key);
      entries_.pop_back();
    }
  }

  std::size_t count() const { return entries_.size(); }
  void clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
  }

 private:
  struct Entry {
    std::string key;
    kit::Image picture;
    std::size_t bytes;
  };
  std::list<Entry> entries_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
};

// The size is part of the key because the stored pictures are already filled: "u" at 100 x 80
// gives "u#100x80". The disk cache keeps the undecoded bytes without a size, so one download can
// serve several sizes.
std::string memoryKeyOf(const std::string& url, int width, int height) {
  return url + '#' + std::to_string(width) + 'x' + std::to_string(height);
}

kit::Image decodeFilled(const std::string& bytes, int width, int height) {
  auto picture = kit::Image::decode(bytes);
  if (!picture || picture->isNull()) return {};
  return ImageUtil::fillSize(*picture, width, height);
}

}  // namespace

PictureLoader::PictureLoader(std::chrono::milliseconds timeout) : timeout_(timeout) {}

PictureLoader::~PictureLoader() { cancel(); }

std::size_t PictureLoader::memoryCacheCount() { return MemoryCache::shared().count(); }

void PictureLoader::clearMemoryCache() { MemoryCache::shared().clear(); }

void PictureLoader::cancel() {
  // Raising the number makes callbacks of the dropped load stale, including one that might arrive
  // while the request is being cancelled. That load's onLoaded is not called.
  ++generation_;
  loading_ = false;
  work_.cancel();
  if (request_) request_->cancel();
  request_.reset();
}

void PictureLoader::load(const std::string& url, int width, int height, Done onLoaded) {
  cancel();
  const std::uint64_t load = generation_;
  const std::string memoryKey = memoryKeyOf(url, width, height);
  if (auto picture = MemoryCache::shared().get(memoryKey)) {
    // A memory hit answers before load returns, so callers must be ready for the callback at that
    // point.
    onLoaded(*picture);
    return;
  }
  loading_ = true;
  // Taken here: the cache follows the home of the moment, which a worker must not look up later.
  DiskCache* cache = &DiskCache::sharedCache();
  const std::string key = md5(url);
  work_ = kit::runInBackground<kit::Image>(
      guard_,
      [cache, key, width, height](const kit::CancelFlag& flag) {
        auto bytes = cache->dataForKey(key);
        // Null stands for a missing entry, and decodeFilled returns it for bytes that do not
        // decode; either way the load goes on to the network.
        if (!bytes || flag.isCancelled()) return kit::Image();
        return decodeFilled(*bytes, width, height);
      },
      [this, load, url, width, height, memoryKey, onLoaded](kit::Image picture) {
        if (load != generation_) return;
        if (!picture.isNull()) return finish(load, memoryKey, picture, onLoaded);
        download(url, width, height, load, onLoaded);
      });
}

void PictureLoader::download(const std::string& url, int width, int height, std::uint64_t load, Done onLoaded) {
  if (NetworkUnit::sharedInstance().networkStatus() == NetworkUnit::kNone) {
    return finish(load, {}, {}, onLoaded);
  }
  DiskCache* cache = &DiskCache::sharedCache();
  request_ = kit::HttpRequest::create(url);
  request_->setCarriesNoSecret(true);  // a picture's address: it may be served from anywhere
  net::boundAsPicture(*request_);
  request_->setTimeout(timeout_);
  request_->onFailed = [this, load, onLoaded](kit::HttpRequest&) { finish(load, {}, {}, onLoaded); };
  request_->onFinished = [this, load, cache, width, height, url, onLoaded](kit::HttpRequest& reply) {
    // Checked before the reset, since request_ may by now belong to a newer load.
    if (load != generation_) return;
    request_.reset();
    if (reply.responseStatusCode() != 200 || reply.error()) return finish(load, {}, {}, onLoaded);
    work_ = kit::runInBackground<kit::Image>(
        guard_,
        [cache, bytes = reply.responseData(), key = md5(reply.url()), width, height](const kit::CancelFlag&) {
          kit::Image picture = decodeFilled(bytes, width, height);
          // Only a real picture is kept: garbage in the cache would come back on every visit.
          if (!picture.isNull()) cache->setData(key, bytes);
          return picture;
        },
        [this, load, memoryKey = memoryKeyOf(url, width, height), onLoaded](kit::Image picture) {
          finish(load, memoryKey, picture, onLoaded);
        });
  };
  request_->start(guard_);
}

void PictureLoader::finish(std::uint64_t load, const std::string& memoryKey, const kit::Image& picture,
                           const Done& onLoaded) {
  if (load != generation_) return;
  // The state is cleared before onLoaded runs: a callback that starts another load would otherwise
  // have its new request dropped and its loading flag turned off here.
  loading_ = false;
  request_.reset();
  if (!picture.isNull()) MemoryCache::shared().put(memoryKey, picture);
  if (onLoaded) onLoaded(picture);
}
