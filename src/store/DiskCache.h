#pragma once
// One key/value cache of reply bodies and pictures on disk, in Library/Caches/"DiskCache". Callers
// key entries by the MD5 of the URL (or a fixed name such as "random_cookbook_cache"); a key must
// be a plain file name. Each entry has its own lifetime; an expired entry counts as missing.
//
// Thread-safe: picture workers write while screens read, and clearing runs in the background.
// Writes are atomic, so a reader sees a whole entry or none. The cache keeps within a bound of size
// and age (the settings "cache.max_bytes" and "cache.max_age_days"): a worker removes what is beyond
// it, oldest first, when the app asks once its first frame is up (pruneInBackground), after the
// first writes of a run and whenever the writes since would pass it, so the folder does not grow
// without end, however little a run writes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class DiskCache {
 public:
  static constexpr std::chrono::seconds kRecipeListLifetime{604800};    // 7 days
  static constexpr std::chrono::seconds kCategoryListLifetime{259200};  // 3 days: category and user lists
  static constexpr std::chrono::seconds kDefaultLifetime{86400};        // 1 day

  // The cache of the current home (Paths::caches()/"DiskCache"); it follows LUMORA_HOME.
  static DiskCache& sharedCache();

  explicit DiskCache(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  bool hasCacheForKey(std::string_view key) const;
  std::optional<std::string> dataForKey(std::string_view key) const;
  // False when the key is not a plain file name or the entry cannot be written.
  bool setData(std::string_view key, std::string_view data, std::chrono::seconds lifetime = kDefaultLifetime);

  std::optional<std::string> stringForKey(std::string_view key) const { return dataForKey(key); }
  bool setString(std::string_view key, std::string_view text, std::chrono::seconds lifetime = kDefaultLifetime) {
    return setData(key, text, lifetime);
  }

  void removeCacheForKey(std::string_view key);
  // Empties the cache; false when something could not be removed.
  bool clearCache();
  // Bytes held by the entries on disk, expired ones included until they are read or cleared.
  // It lists the whole folder: call it off the main thread.
  std::uint64_t sizeInBytes() const;

  // How much the cache may hold: entries written longer ago than maxAge go, then the oldest
  // until the rest fit in maxBytes.
  struct Bound {
    std::uint64_t maxBytes;
    std::chrono::seconds maxAge;
  };
  // The bound of the settings "cache.max_bytes" and "cache.max_age_days"; a value that cannot
  // work (0 or less) is refused with a warning and its default kept.
  static Bound configuredBound();
  // Brings the cache within `bound` now, oldest entries first (by the time each was written);
  // returns the bytes left. Lists the whole folder: off the main thread.
  std::uint64_t prune(const Bound& bound) const;
  // Brings the cache within the configured bound on a worker, as the writes' own prunes do (one at a
  // time); returns at once.
  void pruneInBackground();

 private:
  std::filesystem::path entryPath(std::string_view key) const;
  // Applies the configured bound on a worker after the first writes of a run, and again whenever
  // the bytes written since would take the cache past it.
  void noteWritten(std::uint64_t bytes);
  // The configured bound, read once, at the first prune.
  const Bound& bound();

  // Shared with the pruning worker, which may outlive the cache (a test's).
  struct Pruning {
    std::atomic<bool> running{false};
    std::atomic<bool> again{false};
    // What the last prune kept plus what was written since (before the first prune of a run, only
    // what it wrote).
    std::atomic<std::uint64_t> estimatedBytes{0};
  };

  std::filesystem::path folder_;
  std::atomic<unsigned> writes_{0};
  std::once_flag boundRead_;  // the settings are read once, at the first prune
  Bound bound_{};
  std::shared_ptr<Pruning> pruning_ = std::make_shared<Pruning>();
};
