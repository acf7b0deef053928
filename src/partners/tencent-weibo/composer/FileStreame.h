#pragma once
// The composers' per-user files under Documents/"TecentMicroBlogSdk"/(user name): the cached
// mutual-follow and intimate-friend lists, the recently used topics (each a file holding one array)
// and the friends' avatars. The user name comes from the server, so it is turned into one plain
// file name first: a name of ".." or "a/b" stays inside the folder. Any thread.

#include <filesystem>
#include <optional>
#include <string>

#include "kit/Image.h"
#include "kit/Result.h"
#include "kit/Value.h"

namespace FileStreame {

using Path = std::filesystem::path;

// Documents/TecentMicroBlogSdk/(user name), created when missing; nothing for an empty name.
std::optional<Path> getUserDirectory(const std::string& userName);
// The path; an empty array is written there when no file exists. Nothing when that cannot be told
// (a link whose target is gone, no right to look): a list that may come back is not replaced.
std::optional<Path> createFile(const Path& path);
std::optional<Path> createDirectory(const Path& path);
bool createDirectoryWithPath(const Path& path);
// True when the folder existed and was removed.
bool deleteDirectory(const Path& path);
// The user's avatar folder (user folder + "/head"), created when missing.
std::optional<Path> getHeadDirectory(const std::string& userName);
// The shared folder of avatar scratch files (not created).
Path getHeadDirectory();
// The avatar's file name: the URL's last piece, as one plain file name; empty when the URL has no "/".
std::string getHeadName(const std::string& url);
std::optional<Path> getHeadPath(const std::string& userName, const std::string& headURL);
// Writes the avatar (PNG for a ".png" path, else JPEG) through a scratch file; false on any failure.
bool saveHeadToFile(const kit::Image& image, const Path& path);

std::optional<Path> getMutualFriendPath(const std::string& userName);
std::optional<Path> getIntimateFriendPath(const std::string& userName);
std::optional<Path> getTopicPath(const std::string& userName);

// The array a cache file holds; empty when the file is missing or unreadable.
kit::Array readArray(const Path& path);
// The array a cache file holds, for a merge that writes it back: empty when the file is not there
// or holds no array; an error when it cannot be read (a link whose target is gone, no right to
// read), so that a merge never writes over a list it could not see.
kit::Result<kit::Array> readArrayToMerge(const Path& path);
// Writes the whole array atomically.
bool writeArray(const Path& path, const kit::Array& items);

}  // namespace FileStreame
