#pragma once
// Where friends' avatars live: Documents/"weibo_img", one JPEG per friend named by the cache row's
// img_uri. A friend's id comes from a network, so it never becomes a path: file names are made
// safe (no "/", "\", "..", control bytes; bounded length) and every path is checked to stay inside
// the folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace atfriends {

// Longest file name an avatar gets; longer ones are cut and keep a digest of the whole name.
inline constexpr std::size_t kMaxAvatarFileName = 120;

// Documents/"weibo_img", made when missing; nullopt (logged "create dir fail!]") when it cannot be
// made: then there are no avatar files at all.
std::optional<std::filesystem::path> getWeiboImgFolder();

// partner key + "_" + id + ".jpg", made safe as a single file name.
std::string avatarFileName(std::string_view partnerKey, std::string_view uid);

// The file of that name inside the folder; nullopt when the folder cannot be made or the name
// would leave it (or is empty).
std::optional<std::filesystem::path> avatarPath(std::string_view fileName);

}  // namespace atfriends
