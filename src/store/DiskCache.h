#pragma once
// One key/value cache of reply bodies and pictures on disk, in Library/Caches/"DiskCache". Callers
// key entries by the MD5 of the URL (or a fixed name such as "random_cookbook_cache"); a key must
// be a plain file name. Each entry has its own lifetime; an expired entry counts as missing.
//
// Thread-safe: picture workers write while screens read, and clearing runs in the background.
// Writes are atomic, so a reader sees a whole entry or none.

#include <chrono>
#include <cstdint>
#include <filesystem>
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
    std::uint64_t sizeInBytes() const;

private:
    std::filesystem::path entryPath(std::string_view key) const;

    std::filesystem::path folder_;
};
