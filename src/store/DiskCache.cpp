#include "store/DiskCache.h"

#include "kit/Clock.h"
#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "store/PlainFileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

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

bool isExpired(const EntryHeader& header) {
    return header.expiresAt <= kit::wholeSecondsSince1970();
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
    return true;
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
