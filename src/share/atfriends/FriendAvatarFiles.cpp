/*
 * Turns a partner key and friend id into one file name and finds that name's place in the avatar
 * folder, which is made on demand. Names built here are repaired byte by byte, while names handed
 * to avatarPath() are only checked, and refused when unfit. Both sides share one byte test and one
 * length limit, so a built name passes the check.
 */
#include "share/atfriends/FriendAvatarFiles.h"

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/Utf8.h"
#include "model/StringHelper.h"

namespace atfriends {

namespace {
constexpr const char* kFolderName = "weibo_img";
constexpr std::string_view kSuffix = ".jpg";

// Bytes of 0x80 and above pass, so UTF-8 names keep their letters.
bool unsafeByte(unsigned char c) { return c < 0x20 || c == 0x7f || c == '/' || c == '\\'; }
}  // namespace

std::optional<std::filesystem::path> getWeiboImgFolder() {
  const std::filesystem::path folder = kit::Paths::documents() / kFolderName;
  if (kit::files::isDirectory(folder)) return folder;
  if (auto made = kit::files::createDirectories(folder); !made || !kit::files::isDirectory(folder)) {
    kit::logText(kit::LogLevel::Error, "create dir fail!]");
    return std::nullopt;
  }
  return folder;
}

std::string avatarFileName(std::string_view partnerKey, std::string_view uid) {
  const std::string whole = std::string(partnerKey) + "_" + std::string(uid);
  std::string stem;
  stem.reserve(whole.size());
  for (char c : whole) stem += unsafeByte(static_cast<unsigned char>(c)) ? '_' : c;
  // ".." only means something between slashes, which are gone; still, no name holds it.
  for (std::size_t at = stem.find(".."); at != std::string::npos; at = stem.find("..", at)) stem.replace(at, 2, "__");
  // With ".jpg" a stem may have 116 bytes; a longer one keeps at most 83, then "_" and the 32 hex
  // digits of the MD5, 116 again.
  const std::size_t maxStem = kMaxAvatarFileName - kSuffix.size();
  if (stem.size() > maxStem) {
    // Cut on a character boundary and keep the whole name's digest, so two long ids stay apart.
    stem = stem.substr(0, kit::characterStart(stem, maxStem - 33)) + "_" + md5(whole);
  }
  return stem + std::string(kSuffix);
}

std::optional<std::filesystem::path> avatarPath(std::string_view fileName) {
  if (fileName.empty() || fileName.size() > kMaxAvatarFileName || fileName == "." || fileName == "..")
    return std::nullopt;
  for (char c : fileName)
    if (unsafeByte(static_cast<unsigned char>(c))) return std::nullopt;
  auto folder = getWeiboImgFolder();
  if (!folder) return std::nullopt;
  return *folder / std::string(fileName);
}

}  // namespace atfriends
