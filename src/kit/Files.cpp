#include "kit/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "kit/Log.h"

namespace kit::files {
namespace fs = std::filesystem;

namespace {

std::unexpected<Error> ioError(const std::string& what, const fs::path& path, const std::error_code& ec) {
  return fail(ErrorCode::Io, what + " " + path.string() + ": " + ec.message());
}

std::unexpected<Error> errnoError(const std::string& what, const fs::path& path) {
  return fail(ErrorCode::Io, what + " " + path.string() + ": " + std::strerror(errno));
}

Result<void> writeAllTo(int fd, std::string_view bytes, const fs::path& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError("cannot write", path);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// Writes the pieces in order with as few calls as the kernel allows, resuming after a short write.
Result<void> writeAllTo(int fd, std::span<const std::string_view> pieces, const fs::path& path) {
  std::vector<iovec> rest;
  rest.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    if (!piece.empty()) rest.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  std::size_t first = 0;
  while (first < rest.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, rest.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError("cannot write", path);
    }
    // Skips what was written: whole pieces, then the written front of a piece cut short.
    while (first < rest.size() && static_cast<std::size_t>(n) >= rest[first].iov_len) {
      n -= static_cast<ssize_t>(rest[first].iov_len);
      ++first;
    }
    if (n > 0) {
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + n;
      rest[first].iov_len -= static_cast<std::size_t>(n);
    }
  }
  return {};
}

}  // namespace

bool exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

Result<Presence> presence(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return Presence::Present;
  if (errno != ENOENT) return errnoError("cannot tell whether this is there:", path);
  if (::lstat(path.c_str(), &info) == 0) {
    return fail(ErrorCode::Io, "cannot tell whether this is there: " + path.string() + ": a link whose target is gone");
  }
  // ENOENT for the path alone says that something on the way is missing; only a folder that was
  // reached makes it an absence.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Presence::Absent;
  return fail(ErrorCode::Io, "cannot tell whether this is there: " + path.string() + ": the folder " + folder.string() +
                                 " cannot be reached");
}

Result<std::string> readAll(const fs::path& path) {
  return readAtMost(path, std::numeric_limits<std::uint64_t>::max());
}

Result<std::string> readAtMost(const fs::path& path, std::uint64_t maxBytes) {
  // POSIX reads, so that an error while reading (a folder, EIO) fails instead of reading as empty.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return fail(ErrorCode::NotFound, "no file " + path.string());
    return errnoError("cannot open", path);
  }
  std::string out;
  // Sized once from the file's length, so that a big file is not copied again at every growth.
  if (struct stat st{}; ::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= maxBytes)
    out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      auto failed = errnoError("cannot read", path);
      ::close(fd);
      return failed;
    }
    if (static_cast<std::uint64_t>(n) > maxBytes - out.size()) {
      ::close(fd);
      return fail(ErrorCode::InvalidArgument, path.string() + " is larger than " + std::to_string(maxBytes) + " bytes");
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<fs::path> writeTarget(const fs::path& path) {
  fs::path target = path;
  // As many links as the kernel itself follows before it calls it a loop.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
      if (errno == ENOENT) return target;  // not there (yet): written as named
      return errnoError("cannot look at", target);
    }
    if (!S_ISLNK(info.st_mode)) return target;
    std::error_code ec;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) return ioError("cannot read the link", target, ec);
    // A relative link names a file from the link's own folder.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return fail(ErrorCode::Io, "cannot write through " + path.string() + ": a loop of links");
}

namespace {

// "<name>.tmp-<pid>-<n>" beside the file: a name no other writer of the same file (another thread or
// process) picks at the same time, within the file-name limit whatever the file's name.
fs::path temporaryPathFor(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return path.parent_path() / (nameFitting(path.filename().string(), suffix.size()) + suffix);
}

}  // namespace

Result<void> writeAtomically(const fs::path& path, std::string_view bytes, unsigned mode) {
  return writeAtomically(path, std::span<const std::string_view>(&bytes, 1), mode);
}

Result<void> writeAtomically(const fs::path& named, std::span<const std::string_view> pieces, unsigned mode) {
  // A link is written through, so that the file it names (kept elsewhere on purpose) gets the new
  // content and the link stays; renaming over the link would cut the two apart for good.
  const auto target = writeTarget(named);
  if (!target) return std::unexpected(target.error());
  const fs::path& path = *target;
  if (path != named) {
    // The folder of a link's file is not made here: a folder away (a drive not mounted) comes back.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (struct stat info{}; ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return fail(ErrorCode::Io, "cannot write through the link " + named.string() + ": the folder of " +
                                     path.string() + " cannot be reached");
  } else if (path.has_parent_path()) {
    if (auto made = createDirectories(path.parent_path()); !made) return made;
  }
  const fs::path temp = temporaryPathFor(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errnoError("cannot create", temp);
  ::fchmod(fd, mode);  // the umask may have narrowed it; never widened beyond what was asked
  auto written = writeAllTo(fd, pieces, temp);
  if (written && ::fsync(fd) != 0) written = errnoError("cannot flush", temp);
  if (::close(fd) != 0 && written) written = errnoError("cannot close", temp);
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = errnoError("cannot rename onto", path);
  if (!written) ::unlink(temp.c_str());
  return written;
}

namespace {

// The process named in "<name><marker><pid>-<n>", the way a writer marks its unfinished file.
std::optional<int> writerOf(std::string_view name, std::string_view markerText) {
  const auto marker = name.rfind(markerText);
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  const std::string_view rest = name.substr(marker + markerText.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
  const auto allDigits = [](std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view pid = rest.substr(0, dash);
  if (pid.size() > 9 || !allDigits(pid) || !allDigits(rest.substr(dash + 1))) return std::nullopt;
  return std::stoi(std::string(pid));
}

// Removes the files of `folder` whose writer (as `writer` reads it from the name) is gone.
// Only the names that begin with `prefix` are looked at.
Result<std::size_t> removeFilesOfGoneWriters(const fs::path& folder,
                                             std::optional<int> (*writer)(std::string_view name),
                                             std::string_view prefix = {}) {
  auto names = list(folder);
  if (!names) {
    if (names.error().code == ErrorCode::NotFound) return std::size_t{0};
    return std::unexpected(names.error());
  }
  std::size_t removed = 0;
  for (const std::string& name : *names) {
    if (!name.starts_with(prefix)) continue;
    const auto pid = writer(name);
    // A signal 0 finds out whether the process lives; EPERM means it does, under another user.
    if (!pid || *pid <= 0 || ::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    if (::unlink((folder / name).c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

std::optional<int> temporaryFileWriter(std::string_view name) { return writerOf(name, ".tmp-"); }

std::optional<int> partialDownloadWriter(std::string_view name) { return writerOf(name, ".part-"); }

Result<std::size_t> removeLeftoverTemporaries(const fs::path& folder) {
  return removeFilesOfGoneWriters(folder, temporaryFileWriter);
}

Result<std::size_t> removeLeftoverTemporariesOf(const fs::path& file) {
  const std::string name = file.filename().string();
  // A name cut to fit keeps its head: every temporary file of the file begins with it.
  const std::string fitting = nameFitting(name, std::string_view(".tmp-2147483647-4294967295").size());
  const std::string prefix = fitting == name ? name + ".tmp-" : fitting.substr(0, fitting.rfind('~'));
  return removeFilesOfGoneWriters(file.parent_path(), temporaryFileWriter, prefix);
}

void removeLeftoverTemporariesOnce(const fs::path& file) {
  static std::mutex mutex;
  static std::set<std::string> cleared;
  {
    std::lock_guard lock(mutex);
    if (!cleared.insert(file.string()).second) return;
  }
  if (auto removed = removeLeftoverTemporariesOf(file); !removed)
    log(LogLevel::Warning, "leftover temporaries of %s not removed: %s", file.c_str(), removed.error().message.c_str());
  else if (*removed > 0)
    log(LogLevel::Info, "removed %zu leftover temporaries of %s", *removed, file.c_str());
}

Result<void> folderTakesNewFileBeside(const fs::path& file) {
  const fs::path folder = file.parent_path();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    const fs::path probe = temporaryPathFor(file);
    fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::unlink(probe.c_str());
  }
  if (fd < 0)
    return fail(ErrorCode::Io, "the folder " + folder.string() + " takes no new file: " + std::strerror(errno));
  ::close(fd);
  return {};
}

Result<std::size_t> removeLeftoverDownloads(const fs::path& folder) {
  return removeFilesOfGoneWriters(folder, partialDownloadWriter);
}

Result<void> append(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) {
    if (auto made = createDirectories(path.parent_path()); !made) return made;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return errnoError("cannot open", path);
  auto written = writeAllTo(fd, bytes, path);
  ::close(fd);
  return written;
}

Result<void> createDirectories(const fs::path& path) {
  if (path.empty() || isDirectory(path)) return {};
  // Parents first; each folder made here is the user's alone (0700). Folders that exist keep their mode.
  if (path.has_parent_path() && path.parent_path() != path) {
    if (auto made = createDirectories(path.parent_path()); !made) return made;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && isDirectory(path))) {
    return errnoError("cannot create folder", path);
  }
  return {};
}

Result<void> ensurePrivateFile(const fs::path& path) {
  if (path.has_parent_path()) {
    if (auto made = createDirectories(path.parent_path()); !made) return made;
  }
  // Opened for reading: a file of the user's that the user may not write (0400, as a copy from a
  // backup leaves it) is still the user's to narrow.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return errnoError("cannot create", path);
  // A file of another mode (one an earlier version made readable by others, a copy from a backup or
  // another disk) is the user's to read and write, and no one else's. Logged once a process.
  struct stat info {};
  // One the user has locked away (no read for its owner either) is left as it is.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & S_IRUSR) != 0 &&
      (info.st_mode & 07777) != 0600) {
    if (::fchmod(fd, 0600) == 0) {
      static std::mutex mutex;
      static std::set<std::string> told;
      std::lock_guard lock(mutex);
      if (told.insert(path.string()).second)
        log(LogLevel::Warning, "%s had mode %04o: narrowed to 0600", path.c_str(),
            static_cast<unsigned>(info.st_mode & 07777));
    }
  }
  ::close(fd);
  return {};
}

Result<std::vector<std::string>> list(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    // A link whose target is gone is no absence: the folder may come back.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 && errno == ENOENT) {
      return fail(ErrorCode::NotFound, "no folder " + folder.string());
    }
    return ioError("cannot list", folder, ec);
  }
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return ioError("cannot list", folder, ec);
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result<void> copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (to.has_parent_path()) {
    if (auto made = createDirectories(to.parent_path()); !made) return made;
  }
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return ioError("cannot copy " + from.string() + " to", to, ec);
  return {};
}

Result<void> move(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (to.has_parent_path()) {
    if (auto made = createDirectories(to.parent_path()); !made) return made;
  }
  fs::rename(from, to, ec);
  if (ec) return ioError("cannot move " + from.string() + " to", to, ec);
  return {};
}

Result<std::optional<fs::path>> setAside(const fs::path& path, std::string_view mark, int most) {
  for (int n = 1; n <= most; ++n) {
    fs::path aside = path.string() + "." + std::string(mark) + (n == 1 ? "" : "-" + std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == ENOENT) return std::nullopt;  // gone meanwhile: nothing in the way
    if (errno != EEXIST) return errnoError("cannot set aside", path);
  }
  return fail(ErrorCode::Io, "cannot set aside " + path.string() + ": too many set aside already");
}

Result<std::optional<fs::path>> setAsideThroughLink(const fs::path& path, std::string_view mark) {
  const auto target = writeTarget(path);
  if (!target) return std::unexpected(target.error());
  return setAside(*target, mark);
}

Result<void> remove(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return ioError("cannot remove", path, ec);
  return {};
}

Result<std::uint64_t> size(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return fail(ErrorCode::NotFound, "no file " + path.string());
  if (!fs::is_directory(status)) {
    const auto bytes = fs::file_size(path, ec);
    if (ec) return ioError("cannot size", path, ec);
    return static_cast<std::uint64_t>(bytes);
  }
  std::uint64_t total = 0;
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    // A file that vanishes meanwhile counts as nothing (its failed size reads as the largest number).
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const auto bytes = it->file_size(entryError);
    if (!entryError) total += bytes;
  }
  if (ec) return ioError("cannot size", path, ec);
  return total;
}

std::string nameFitting(std::string_view name, std::size_t suffixBytes) {
  constexpr std::size_t kNameMax = 255;
  if (name.size() + suffixBytes <= kNameMax) return std::string(name);
  // The digest tells apart long names that begin alike; the head shows whose name it is.
  const std::string digest = nameDigest(name);
  std::size_t head = kNameMax - suffixBytes - 1 - digest.size();
  while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xC0) == 0x80) --head;  // whole characters
  return std::string(name.substr(0, head)) + "~" + digest;
}

std::string nameDigest(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(h >> shift) & 0xf]);
  return out;
}

}  // namespace kit::files
