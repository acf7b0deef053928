#include "store/FileFix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace store {
namespace {

namespace fs = std::filesystem;

// A user's name as the shell knows it, or the number where the system has no name for it.
std::string userName(uid_t uid) {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(uid);
}

// A path as a shell command takes it, whatever it holds.
std::string quoted(const fs::path& path) {
  std::string text = "'";
  for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// "cookbook.db（/home/u/Documents/cookbook.db）"
std::string named(const fs::path& path) { return path.filename().string() + "（" + path.string() + "）"; }

std::string otherUsers(const fs::path& path, const struct stat& info, const std::string& shown) {
  const std::string me = userName(::geteuid());
  const bool folder = S_ISDIR(info.st_mode);
  return shown + "属于其他用户 " + userName(info.st_uid) + "，而本应用以你（" + me +
         "）的身份运行，无权改动它：请在终端运行 sudo chown " + (folder ? "-R " : "") + me + " " + quoted(path) +
         " 把它归还给你，或把它移到别处";
}

// The owner, kind and mode of what `info` describes, as the app needs it; nothing when they are sound.
std::optional<std::string> ownerKindAndMode(const fs::path& path, const struct stat& info, const std::string& shown,
                                            Kept kept) {
  if (info.st_uid != ::geteuid()) return otherUsers(path, info, shown);
  if (kept == Kept::File && !S_ISREG(info.st_mode))
    return shown + "不是普通文件" + (S_ISDIR(info.st_mode) ? "（是一个文件夹）" : "") + "：请把它移到别处";
  if (kept == Kept::Folder && !S_ISDIR(info.st_mode)) return shown + "不是文件夹：请把它移到别处";
  const mode_t needed = kept == Kept::File ? (S_IRUSR | S_IWUSR) : S_IRWXU;
  const char* mode = kept == Kept::File ? "600" : "700";
  if ((info.st_mode & needed) != needed)
    return shown + "不允许你读写：请在终端运行 chmod " + mode + " " + quoted(path) + " 恢复你的读写权限";
  if (kept == Kept::File && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return shown + "其他用户也可以写入：请在终端运行 chmod 600 " + quoted(path) + " 只留给你自己";
  return std::nullopt;
}

// The folder that holds `file`: the user must be able to look in it and make files in it (a
// database's journal, a file written whole beside the old one). Folders above it that cannot be
// looked in are told first.
std::optional<std::string> folderFix(const fs::path& file, int depth = 0) {
  const fs::path folder = file.parent_path();
  if (folder.empty() || depth > 8) return std::nullopt;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return errno == EACCES ? folderFix(folder, depth + 1) : std::nullopt;
  return ownerKindAndMode(folder, info, "存放 " + file.filename().string() + " 的文件夹 " + named(folder),
                          Kept::Folder);
}

}  // namespace

std::optional<std::string> fileFix(const fs::path& file, Kept kept) {
  struct stat link {};
  if (::lstat(file.c_str(), &link) != 0) return errno == EACCES ? folderFix(file) : std::nullopt;
  if (!S_ISLNK(link.st_mode)) {
    if (auto fix = ownerKindAndMode(file, link, named(file), kept)) return fix;
    return folderFix(file);
  }
  // A link the user made to keep the file elsewhere: what it leads to is judged, named by the link.
  std::error_code ec;
  const fs::path to = fs::read_symlink(file, ec);
  const fs::path target = to.is_absolute() ? to : file.parent_path() / to;
  const std::string shown = named(file) + "指向的 " + target.string();
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT)
      return named(file) + "是指向 " + target.string() +
             " 的链接，而那里没有文件：请把它放回那里（例如接上它所在的磁盘）";
    return errno == EACCES ? folderFix(target) : std::nullopt;
  }
  if (auto fix = ownerKindAndMode(target, info, shown, kept)) return fix;
  return folderFix(target);
}

std::string fileFixOrCheck(const fs::path& file, Kept kept) {
  if (auto fix = fileFix(file, kept)) return *fix;
  return named(file) + "无法读写：请检查该文件和磁盘";
}

}  // namespace store
