/*
 * Finds and keeps the composers' files for each user: friend lists, topics and head pictures, in
 * folders under the documents directory. A user name is made into a safe folder name, the folders
 * are created on the way, and the list paths are returned only once a file is there. The lists are
 * stored as JSON arrays, whatever their file extension says. Most failures shrink to an empty
 * result or false; readArrayToMerge alone hands the error on.
 */
#include "partners/tencent-weibo/composer/FileStreame.h"

#include <system_error>

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "partners/tencent-weibo/TCWBText.h"

namespace FileStreame {
namespace {

constexpr const char* kRoot = "TecentMicroBlogSdk";

// Creates the user's folder first and then the file, so a returned path can be read at once.
std::optional<Path> fileInUserDirectory(const std::string& userName, const char* fileName) {
  auto folder = getUserDirectory(userName);
  if (!folder) return std::nullopt;
  return createFile(*folder / fileName);
}

}  // namespace

std::optional<Path> getUserDirectory(const std::string& userName) {
  if (userName.empty()) return std::nullopt;
  return createDirectory(kit::Paths::documents() / kRoot / tcwbSafeFileName(userName));
}

// Makes sure a file is there without touching an existing one; a new file starts as an empty
// array, which readArray can parse.
std::optional<Path> createFile(const Path& path) {
  if (path.empty()) return std::nullopt;
  // An error here means that presence could not be determined. Giving up is needed, since writing
  // an empty array could replace a list that does exist.
  const auto there = kit::files::presence(path);
  if (!there) {
    kit::log(kit::LogLevel::Warning, "%s", there.error().describe().c_str());
    return std::nullopt;
  }
  if (*there == kit::files::Presence::Absent && !writeArray(path, {})) return std::nullopt;
  return path;
}

std::optional<Path> createDirectory(const Path& path) {
  if (path.empty() || !createDirectoryWithPath(path)) return std::nullopt;
  return path;
}

bool createDirectoryWithPath(const Path& path) {
  return !path.empty() && kit::files::createDirectories(path).has_value();
}

// False covers both a folder that was not there and a removal that failed.
bool deleteDirectory(const Path& path) {
  if (path.empty() || !kit::files::exists(path)) return false;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error;
}

std::optional<Path> getHeadDirectory(const std::string& userName) {
  auto folder = getUserDirectory(userName);
  if (!folder) return std::nullopt;
  return createDirectory(*folder / "head");
}

// Unlike the overload for a user, this only forms the path and creates nothing.
Path getHeadDirectory() { return kit::Paths::documents() / kRoot / "Head"; }

// Takes what follows the last slash: "x/head/40" gives the safe form of "40". A text without a
// slash, or ending in one, gives an empty name, which getHeadPath refuses.
std::string getHeadName(const std::string& url) {
  const auto slash = url.rfind('/');
  if (slash == std::string::npos || slash + 1 == url.size()) return {};
  return tcwbSafeFileName(url.substr(slash + 1));
}

// The folder is created but the picture file is not, so the path may name a file that does not
// exist yet.
std::optional<Path> getHeadPath(const std::string& userName, const std::string& headURL) {
  const std::string name = getHeadName(headURL);
  if (userName.empty() || name.empty()) return std::nullopt;
  auto folder = getHeadDirectory(userName);
  if (!folder) return std::nullopt;
  return *folder / name;
}

std::optional<Path> getMutualFriendPath(const std::string& userName) {
  return fileInUserDirectory(userName, "mutualFriend.plist");
}
std::optional<Path> getIntimateFriendPath(const std::string& userName) {
  return fileInUserDirectory(userName, "intimateFriend.plist");
}
std::optional<Path> getTopicPath(const std::string& userName) { return fileInUserDirectory(userName, "topic.plist"); }

// An unreadable file looks the same as an empty list here. Code that will write the list back
// needs readArrayToMerge, which tells the two apart.
kit::Array readArray(const Path& path) {
  auto bytes = kit::files::readAll(path);
  if (!bytes) return {};
  auto value = kit::Value::fromJson(*bytes);
  if (!value || !value->asArray()) return {};
  return *value->asArray();
}

// For reading a list that is to be extended and saved: a failed read must not pass for an empty
// list, or saving would replace the entries on disk. Content that can be read but is no JSON array
// still counts as empty.
kit::Result<kit::Array> readArrayToMerge(const Path& path) {
  auto bytes = kit::files::readAll(path);
  if (!bytes) {
    // Opening follows a link: a target that is gone reads as "no file", which is no absence.
    const auto there = kit::files::presence(path);
    // Both answers must agree that nothing is there before the list counts as new.
    if (bytes.error().code == kit::ErrorCode::NotFound && there && *there == kit::files::Presence::Absent) {
      return kit::Array{};
    }
    // Reports the read error, unless the presence check failed too, in which case that later error
    // is returned.
    return std::unexpected(there ? bytes.error() : there.error());
  }
  auto value = kit::Value::fromJson(*bytes);
  if (!value || !value->asArray()) return kit::Array{};
  return *value->asArray();
}

// Mode 0600 lets only the file's owner read and write it.
bool writeArray(const Path& path, const kit::Array& items) {
  return kit::files::writeAtomically(path, kit::Value(items).toJson(), 0600).has_value();
}

}  // namespace FileStreame
