#include "store/DiskCache.h"

#include "kit/Background.h"
#include "kit/Clock.h"
#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "store/PlainFileName.h"
#include "store/StoreSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Every entry file starts with this header: a tag and the expiry time in whole seconds since 1970.
constexpr char kMagic[8] = {'L', 'M', 'C', 'A', 'C', 'H', 'E', '1'};
struct EntryHeader {
  char magic[8];
  std::int64_t expiresAt;
};
static_assert(sizeof(EntryHeader) == 16);

using kit::FileDescriptor;

bool readFully(int fd, char* out, std::size_t count) {
  while (count > 0) {
    const ssize_t got = ::read(fd, out, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool isExpired(const EntryHeader& header) { return header.expiresAt <= kit::wholeSecondsSince1970(); }

// The writes' first prune of a run comes after some writes (the launch asks for one of its own once
// its first frame is up); later ones when the writes since would take the cache past its bound. A
// prune leaves a tenth of the bound free, so that the next comes only after that much is written.
constexpr unsigned kWritesBeforeFirstPrune = 32;
constexpr std::uint64_t kPruneToTenthsOfTheBound = 9;

struct CachedFile {
  std::int64_t writtenAt;       // seconds since 1970
  std::int64_t writtenAtNanos;  // within that second: entries of one second still go in write order
  std::uint64_t bytes;
  std::string name;
};

// The entries (plain files) of the folder, with what other processes' writes left behind. The
// temporary files of this process's writes under way ("<key>.tmp-<pid>-<n>") are left alone: taken
// away, the write's rename would fail.
std::vector<CachedFile> listCachedFiles(const std::filesystem::path& folder) {
  std::vector<CachedFile> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  const int dirFd = ::dirfd(dir);
  const std::string ownWrites = ".tmp-" + std::to_string(::getpid()) + "-";
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string_view(entry->d_name).find(ownWrites) != std::string_view::npos) continue;
    struct stat info;
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    files.push_back({static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                     static_cast<std::uint64_t>(info.st_size), entry->d_name});
  }
  ::closedir(dir);
  return files;
}

}  // namespace

DiskCache& DiskCache::sharedCache() {
  // One cache per folder, so that tests which move LUMORA_HOME get a cache of their own home.
  // Never destroyed: detached workers may still write an entry while the process ends.
  static std::mutex mutex;
  static auto* const caches = new std::map<std::filesystem::path, std::unique_ptr<DiskCache>>();
  const auto folder = kit::Paths::caches() / "DiskCache";
  std::lock_guard lock(mutex);
  auto& cache = (*caches)[folder];
  if (!cache) cache = std::make_unique<DiskCache>(folder);
  return *cache;
}

DiskCache::DiskCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path DiskCache::entryPath(std::string_view key) const {
  return isPlainFileName(key) ? folder_ / std::string(key) : std::filesystem::path();
}

bool DiskCache::hasCacheForKey(std::string_view key) const {
  const auto path = entryPath(key);
  if (path.empty()) return false;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EntryHeader header;
  return fd.get() >= 0 && readFully(fd.get(), reinterpret_cast<char*>(&header), sizeof header) &&
         std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && !isExpired(header);
}

std::optional<std::string> DiskCache::dataForKey(std::string_view key) const {
  const auto path = entryPath(key);
  if (path.empty()) return std::nullopt;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || info.st_size < static_cast<off_t>(sizeof(EntryHeader))) {
    return std::nullopt;
  }
  EntryHeader header;
  if (!readFully(fd.get(), reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || isExpired(header)) {
    return std::nullopt;
  }
  std::string data(static_cast<std::size_t>(info.st_size) - sizeof header, '\0');
  if (!readFully(fd.get(), data.data(), data.size())) return std::nullopt;
  return data;
}

bool DiskCache::setData(std::string_view key, std::string_view data, std::chrono::seconds lifetime) {
  const auto path = entryPath(key);
  if (path.empty()) {
    kit::log(kit::LogLevel::Warning, "cache key refused: not a plain file name");
    return false;
  }
  EntryHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.expiresAt = kit::wholeSecondsSince1970() + lifetime.count();
  std::string bytes;
  bytes.reserve(sizeof header + data.size());
  bytes.append(reinterpret_cast<const char*>(&header), sizeof header).append(data);
  // A folder in the entry's place (a file cannot be renamed over it) would fail this and every
  // later write: it goes.
  if (kit::files::isDirectory(path)) (void)kit::files::remove(path);
  if (auto written = kit::files::writeAtomically(path, bytes); !written) {
    kit::log(kit::LogLevel::Warning, "cache write failed: %s", written.error().describe().c_str());
    return false;
  }
  noteWritten(bytes.size());
  return true;
}

void DiskCache::noteWritten(std::uint64_t bytes) {
  const unsigned written = ++writes_;
  const std::uint64_t estimate = (pruning_->estimatedBytes += bytes);
  if (written < kWritesBeforeFirstPrune) return;
  if (written > kWritesBeforeFirstPrune && estimate <= bound().maxBytes) return;
  pruneInBackground();
}

const DiskCache::Bound& DiskCache::bound() {
  std::call_once(boundRead_, [this] { bound_ = configuredBound(); });
  return bound_;
}

void DiskCache::pruneInBackground() {
  pruning_->again = true;
  if (pruning_->running.exchange(true)) return;  // the one at work looks again before it ends
  // The worker owns what it touches: a cache made for a test may be gone before it ends.
  const Bound target{bound().maxBytes / 10 * kPruneToTenthsOfTheBound, bound().maxAge};
  kit::runDetached([folder = folder_, pruning = pruning_, target] {
    for (;;) {
      while (pruning->again.exchange(false)) {
        // Move the estimate by what the prune found rather than setting it to what it kept: writes
        // made while it ran add to the estimate meanwhile, and setting would lose them. The cache
        // may hold more than this run wrote (the first prune finds what earlier runs left).
        const std::uint64_t before = pruning->estimatedBytes.load();
        const std::uint64_t kept = DiskCache(folder).prune(target);
        if (kept < before)
          pruning->estimatedBytes -= before - kept;
        else
          pruning->estimatedBytes += kept - before;
      }
      pruning->running = false;
      // A write that asked while this one was ending: go on, unless another worker took it.
      if (!pruning->again.load() || pruning->running.exchange(true)) return;
    }
  });
}

DiskCache::Bound DiskCache::configuredBound() {
  const auto bytes = store::settings::cacheMaxBytes.positiveInteger();
  const auto days = store::settings::cacheMaxAgeDays.positiveInteger();
  return {static_cast<std::uint64_t>(bytes), std::chrono::hours(24) * days};
}

std::uint64_t DiskCache::prune(const Bound& bound) const {
  std::vector<CachedFile> files = listCachedFiles(folder_);
  // Oldest first, to the file system's own precision (a burst of writes falls in one second);
  // entries of the very same instant go by name, so that a prune is repeatable.
  std::sort(files.begin(), files.end(), [](const CachedFile& a, const CachedFile& b) {
    if (a.writtenAt != b.writtenAt) return a.writtenAt < b.writtenAt;
    return a.writtenAtNanos != b.writtenAtNanos ? a.writtenAtNanos < b.writtenAtNanos : a.name < b.name;
  });
  std::uint64_t total = 0;
  for (const CachedFile& file : files) total += file.bytes;
  const std::int64_t oldestKept = kit::wholeSecondsSince1970() - bound.maxAge.count();
  std::size_t removed = 0;
  for (const CachedFile& file : files) {
    if (file.writtenAt >= oldestKept && total <= bound.maxBytes) break;
    // One that cannot be removed still counts: the next ones go in its place.
    if (::unlink((folder_ / file.name).c_str()) != 0 && errno != ENOENT) continue;
    total -= file.bytes;
    ++removed;
  }
  if (removed > 0) {
    kit::log(kit::LogLevel::Info, "disk cache: %zu old entries removed, %llu bytes kept", removed,
             static_cast<unsigned long long>(total));
  }
  return total;
}

void DiskCache::removeCacheForKey(std::string_view key) {
  const auto path = entryPath(key);
  if (!path.empty()) (void)kit::files::remove(path);
}

bool DiskCache::clearCache() {
  auto names = kit::files::list(folder_);
  if (!names) return !kit::files::exists(folder_);
  bool allRemoved = true;
  for (const auto& name : *names) {
    allRemoved = kit::files::remove(folder_ / name).has_value() && allRemoved;
  }
  return allRemoved;
}

std::uint64_t DiskCache::sizeInBytes() const {
  auto size = kit::files::size(folder_);
  return size ? *size : 0;
}
