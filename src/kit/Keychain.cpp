#include "kit/Keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/Value.h"
#include "kit/qt/SecretService.h"

namespace kit::Keychain {
namespace {

constexpr const char* kFileName = "keychain.json";
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kFolderMode = S_IRWXU;
// How a refusal's error ends, so that callers can tell it from other failures (isRefusal).
constexpr std::string_view kRefusedMark = ": refused";
// How the error of a file that cannot be read ends: the keychain logged it (isLogged).
constexpr std::string_view kUnreadableMark = ": unreadable";

// The file refused or found damaged in this process, kept after it was set aside: what it held is
// out of reach for this launch. (With its path: a process that moves to another home starts
// afresh.)
struct Loss {
  std::string path;
  FileLoss kind = FileLoss::None;
  std::string aside;  // the name a damaged file was set aside as, for what the user is told
};
Loss& lost() {
  static Loss held;  // under fileMutex()
  return held;
}

std::mutex& fileMutex() {
  static std::mutex m;
  return m;
}

struct Backend {
  bool secretService;
  const char* why;  // for the log line that says where secrets are kept
};

const Backend& backend() {
  static const Backend chosen = []() -> Backend {
    const std::string setting = Settings::string("keychain.backend");
    if (setting == "file") return {false, "the setting keychain.backend is \"file\""};
    if (setting == "secret-service") return {true, "the setting keychain.backend is \"secret-service\""};
    if (secretService::available()) return {true, "it answers on the session bus"};
    return {false, "no Secret Service answers on the session bus"};
  }();
  return chosen;
}

bool useSecretService() { return backend().secretService; }

std::filesystem::path keychainFile() { return Paths::preferences() / kFileName; }

// The user is told once where secrets are kept, at the first one stored (in a home: the place is
// the home's), since a file in the home folder is weaker than the desktop's keychain. The secret
// itself is never logged.
void tellWhereSecretsAreKept() {
  static std::mutex mutex;
  static std::string told;
  const std::string place = useSecretService() ? std::string("the desktop's Secret Service")
                                               : "the file " + keychainFile().string() + " (this user's alone, 0600)";
  std::lock_guard lock(mutex);
  if (told == place) return;
  told = place;
  log(useSecretService() ? LogLevel::Info : LogLevel::Warning, "keychain: secrets are kept in %s: %s", place.c_str(),
      backend().why);
}

// A file someone else could have written (another user's, one that others may write, a link
// that is not the user's alone) may have been planted: it is refused, not read, and the user is
// told once why. Secrets then read as absent, and nothing is stored until it is mended: a new file
// in its place would leave every other account's secret behind in it.
Error refuse(const std::filesystem::path& path, const std::string& why) {
  static std::string told;  // under fileMutex()
  lost() = {path.string(), FileLoss::Refused, ""};
  const std::string line = "keychain file " + path.string() + " " + why +
                           ": refused, not read; its secrets read as absent and none is stored until it is "
                           "this user's (chown) and no one else may write it (chmod 600)";
  if (told != line) {
    told = line;
    logText(LogLevel::Error, line);
  }
  return Error{ErrorCode::Io, "keychain file " + path.string() + " " + why + std::string(kRefusedMark)};
}

// A read that failed for a reason other than a refusal (no right to read the file, a link whose
// target is gone): logged once for each reason however often the secrets are asked for, since every
// account's read meets it.
Error unreadable(const std::string& why) {
  static std::string told;  // under fileMutex()
  if (told != why) {
    told = why;
    logText(LogLevel::Error, "keychain: " + why + ": its secrets cannot be read until it can be");
  }
  return Error{ErrorCode::Io, why + std::string(kUnreadableMark)};
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The file narrowed to 0600 this launch and the mode it had, to be told once. (With its path: a
// process that moves to another home starts afresh.)
struct Narrowed {
  std::string path;
  std::string mode;
};
Narrowed& narrowedFrom() {
  static Narrowed held;  // under fileMutex()
  return held;
}

// A file of the user's that no one else may write, but of another mode than 0600 (a copy from a
// backup or another disk, 0644 or 0400): only the user could have written it, so it is read, and
// narrowed so that no one else reads it from now on. Logged once; the accounts' notice tells the
// user when it is shown (takeNarrowedMode).
void narrow(const FileDescriptor& fd, const std::filesystem::path& path, mode_t mode) {
  const std::string was = modeText(mode);
  if (::fchmod(fd.get(), kFileMode) != 0) {
    log(LogLevel::Warning, "keychain file %s has mode %s and cannot be narrowed to 0600: %s", path.c_str(), was.c_str(),
        std::strerror(errno));
    return;
  }
  narrowedFrom() = {path.string(), was};
  log(LogLevel::Warning, "keychain file %s had mode %s: read, and narrowed to 0600", path.c_str(), was.c_str());
}

// A regular file of this user's that no one else may write; one of another mode is narrowed to
// 0600. `shown` names it in what the user is told (the link's path, and where it leads, when it
// was reached through one).
Result<std::string> readOpened(const FileDescriptor& fd, const std::filesystem::path& path, const std::string& shown) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(ErrorCode::Io, "cannot read " + path.string());
  if (!S_ISREG(info.st_mode)) return std::unexpected(refuse(path, shown + "is not a regular file"));
  if (info.st_uid != ::geteuid())
    return std::unexpected(refuse(path, shown + "belongs to user " + std::to_string(info.st_uid)));
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(refuse(path, shown + "has mode " + modeText(info.st_mode) + ", which others may write"));
  // (One its owner may not read, opened all the same by a process that overrides modes, is left.)
  if ((info.st_mode & S_IRUSR) != 0 && (info.st_mode & 07777) != kFileMode) narrow(fd, path, info.st_mode);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(unreadable("cannot read " + path.string() + ": " + std::strerror(errno)));
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// A link the user made to keep the file elsewhere (a synced folder) is read through, as the other
// files the app keeps are, only where nobody else could have made it or changed what it reaches: the
// link the user's, leading straight to a file, in a folder only the user can write, that is as this
// keychain writes it. Anything else may be someone else's doing and is refused. A link whose file is
// not there (a drive not mounted) cannot be read: the secrets are out of reach, not gone.
Result<std::string> readThroughLink(const std::filesystem::path& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
    return std::unexpected(unreadable("cannot look at " + path.string() + ": " + std::strerror(errno)));
  if (link.st_uid != ::geteuid())
    return std::unexpected(refuse(path, "is a link of user " + std::to_string(link.st_uid)));
  std::error_code ec;
  const std::filesystem::path named = std::filesystem::read_symlink(path, ec);
  if (ec) return std::unexpected(unreadable("cannot read the link " + path.string() + ": " + ec.message()));
  const std::filesystem::path target = named.is_absolute() ? named : path.parent_path() / named;
  const std::string shown = "(a link to " + target.string() + ") ";
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  struct stat place {};
  if (::stat(folder.c_str(), &place) != 0)
    return std::unexpected(unreadable("keychain file " + path.string() + " is a link to " + target.string() +
                                      ", whose folder cannot be reached: " + std::strerror(errno)));
  if (place.st_uid != ::geteuid() || (place.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(refuse(path, shown + "is in a folder others can write"));
  FileDescriptor fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ELOOP) return std::unexpected(refuse(path, shown + "is a link to a link"));
    return std::unexpected(unreadable("keychain file " + path.string() + " is a link to " + target.string() +
                                      ", which cannot be opened: " + std::strerror(errno)));
  }
  return readOpened(fd, path, shown);
}

Result<std::string> readPrivateFile(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return fail(ErrorCode::NotFound, "no file " + path.string());
    if (errno == ELOOP) return readThroughLink(path);
    return std::unexpected(unreadable("cannot open " + path.string() + ": " + std::strerror(errno)));
  }
  return readOpened(fd, path, "");
}

// The stored entries. A missing file is an empty keychain; a file that cannot be read, or is
// refused, is an error, so that a write never replaces secrets it could not see; a damaged file is
// set aside for inspection (still private to the user) and the keychain starts empty. What the
// damaged file held is lost for the launch as a refused file's is, so the accounts it kept read as
// needing to be bound again rather than as bound without their secrets.
Result<Dictionary> readFile() {
  const auto path = keychainFile();
  auto text = readPrivateFile(path);
  if (!text) {
    if (text.error().code == ErrorCode::NotFound) return Dictionary{};
    return std::unexpected(text.error());
  }
  auto parsed = Value::fromJson(*text);
  if (!parsed || !parsed->asDictionary()) {
    lost() = {path.string(), FileLoss::Damaged, ""};
    auto moved = files::setAside(path, "damaged");
    if (!moved) {
      logText(LogLevel::Error, "keychain file is damaged and cannot be set aside: " + moved.error().message);
      return std::unexpected(moved.error());
    }
    if (*moved) lost().aside = (*moved)->filename().string();
    logText(LogLevel::Error, "keychain file is damaged; set aside as " + lost().aside + ", starting empty");
    return Dictionary{};
  }
  return *parsed->asDictionary();
}

Result<void> writeFile(const Dictionary& entries) {
  const auto path = keychainFile();
  // Only the user may enter its folder (made 0700 when new, an older wider one narrowed) and read
  // the file, from the moment it exists.
  if (struct stat folder{}; ::stat(path.parent_path().c_str(), &folder) == 0 &&
                            (folder.st_mode & 0777) != kFolderMode &&
                            ::chmod(path.parent_path().c_str(), kFolderMode) != 0) {
    return fail(ErrorCode::Io, "cannot make " + path.parent_path().string() + " private: " + std::strerror(errno));
  }
  // What a write cut short by a kill left beside the file goes before this process's first write.
  files::removeLeftoverTemporariesOnce(path);
  return files::writeAtomically(path, Value(entries).toJson(), kFileMode);
}

std::string entryKey(const std::string& service, const std::string& account) { return service + "\n" + account; }

}  // namespace

std::string backendName() { return useSecretService() ? "secret-service" : "file"; }

FileLoss fileLoss() {
  if (useSecretService()) return FileLoss::None;
  std::lock_guard lock(fileMutex());
  return lost().path == keychainFile().string() ? lost().kind : FileLoss::None;
}

std::string setAsideAs() {
  if (useSecretService()) return "";
  std::lock_guard lock(fileMutex());
  return lost().path == keychainFile().string() && lost().kind == FileLoss::Damaged ? lost().aside : "";
}

std::string takeNarrowedMode() {
  std::lock_guard lock(fileMutex());
  Narrowed taken = std::exchange(narrowedFrom(), Narrowed{});
  return taken.path == keychainFile().string() ? taken.mode : std::string();
}

Result<void> readyToStore() {
  if (useSecretService()) return {};
  std::lock_guard lock(fileMutex());
  if (auto entries = readFile(); !entries) return std::unexpected(entries.error());
  // A write makes its file beside the keychain and renames it over: the folder must take one.
  const auto folder = keychainFile().parent_path();
  if (auto made = files::createDirectories(folder); !made) return made;
  return files::folderTakesNewFileBeside(keychainFile());
}

bool isRefusal(const Error& error) {
  return error.code == ErrorCode::Io && std::string_view(error.message).ends_with(kRefusedMark);
}

bool isLogged(const Error& error) {
  return isRefusal(error) ||
         (error.code == ErrorCode::Io && std::string_view(error.message).ends_with(kUnreadableMark));
}

Result<void> setSecret(const std::string& service, const std::string& account, const std::string& secret) {
  tellWhereSecretsAreKept();
  if (useSecretService()) return secretService::write(service, account, secret);
  std::lock_guard lock(fileMutex());
  // A refused file stays where it is and takes nothing: the secrets of the other accounts in it are
  // the user's once it is mended, and a new file in its place would leave them behind.
  auto entries = readFile();
  if (!entries) return std::unexpected(entries.error());
  (*entries)[entryKey(service, account)] = Value(secret);
  return writeFile(*entries);
}

Result<std::string> secret(const std::string& service, const std::string& account) {
  if (useSecretService()) return secretService::read(service, account);
  std::lock_guard lock(fileMutex());
  const auto entries = readFile();
  if (!entries) return std::unexpected(entries.error());
  auto it = entries->find(entryKey(service, account));
  if (it == entries->end() || !it->second.asString()) return fail(ErrorCode::NotFound, "no secret stored");
  return *it->second.asString();
}

Found<std::string> lookUp(const std::string& service, const std::string& account) {
  auto found = secret(service, account);
  if (found) return std::optional(std::move(*found));
  if (found.error().code != ErrorCode::NotFound) return std::unexpected(found.error());
  // A file refused or damaged this launch held what it held: its absence here says nothing.
  if (fileLoss() != FileLoss::None)
    return fail(ErrorCode::Io, "the keychain file was refused or damaged this launch: its secrets cannot be told");
  return std::optional<std::string>();
}

Result<void> removeSecret(const std::string& service, const std::string& account) {
  if (useSecretService()) return secretService::remove(service, account);
  std::lock_guard lock(fileMutex());
  auto entries = readFile();
  if (!entries) return std::unexpected(entries.error());
  if (entries->erase(entryKey(service, account)) == 0) return {};
  return writeFile(*entries);
}

}  // namespace kit::Keychain
