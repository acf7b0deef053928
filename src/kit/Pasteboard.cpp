#include "kit/Pasteboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/SharedFolder.h"

namespace kit {

namespace {

constexpr std::string_view kMagic = "LPB1";
constexpr std::string_view kEnd = "LPBE";
// Every count and length read from a board file is checked against what is left of the file, so a
// damaged length cannot make the reader allocate more than the file holds.

struct BoardPaths {
  std::filesystem::path board, lock;
};

// The file name of a board. A name too long for a file name with its suffix is stored under a hash
// with a leading "." (no plain name starts with one); the board file also records its name, so that
// two long names with one hash can never read each other's board.
std::string fileStem(const std::string& name) {
  constexpr std::size_t kLongestStem = 200;
  if (name.size() <= kLongestStem) return name;
  return ".long-" + files::nameDigest(name);
}

Result<BoardPaths> pathsOf(const std::string& name) {
  if (!Pasteboard::isValidName(name)) return fail(ErrorCode::InvalidArgument, "not a plain pasteboard name");
  auto folder = SharedFolder::path();
  if (!folder) return std::unexpected(folder.error());
  const std::string stem = fileStem(name);
  return BoardPaths{*folder / (stem + ".board"), *folder / (stem + ".lock")};
}

// A board's bytes as pieces to write in order: the framing (magic, name, counts, types, lengths)
// encoded into one small buffer, and each item's data left where it lies, so that a big item goes
// straight from the caller's bytes to the file.
class BoardBytes {
 public:
  void append(std::string_view framing) { framing_.append(framing); }
  void putU32(std::uint32_t v) { putLittleEndian(v, 4); }
  void putU64(std::uint64_t v) { putLittleEndian(v, 8); }
  void appendData(std::string_view data) {
    if (!data.empty()) cuts_.push_back({framing_.size(), data});
  }

  // Views into this object and into the items' data: both must outlive the pieces.
  std::vector<std::string_view> pieces() const {
    std::vector<std::string_view> out;
    out.reserve(2 * cuts_.size() + 1);
    const std::string_view framing = framing_;
    std::size_t from = 0;
    for (const Cut& cut : cuts_) {
      out.push_back(framing.substr(from, cut.at - from));
      out.push_back(cut.data);
      from = cut.at;
    }
    out.push_back(framing.substr(from));
    return out;
  }

 private:
  void putLittleEndian(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) framing_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  // Data that goes after the first `at` bytes of the framing.
  struct Cut {
    std::size_t at;
    std::string_view data;
  };
  std::string framing_;
  std::vector<Cut> cuts_;
};

// Encodes a board; `Items` is a range of items, each a range of (type, data) pairs, which must
// outlive the result. No data is copied here.
template <class Items>
BoardBytes encode(const std::string& name, const Items& items) {
  BoardBytes out;
  out.append(kMagic);
  out.putU32(static_cast<std::uint32_t>(name.size()));
  out.append(name);
  out.putU32(static_cast<std::uint32_t>(std::size(items)));
  for (const auto& item : items) {
    out.putU32(static_cast<std::uint32_t>(std::size(item)));
    for (const auto& [type, data] : item) {
      out.putU32(static_cast<std::uint32_t>(type.size()));
      out.append(type);
      out.putU64(data.size());
      out.appendData(data);
    }
  }
  out.append(kEnd);
  return out;
}

// An empty board's bytes, joined (they are a few dozen).
std::string encodeEmpty(const std::string& name) {
  const BoardBytes bytes = encode(name, std::vector<Pasteboard::Item>{});
  std::string out;
  for (std::string_view piece : bytes.pieces()) out.append(piece);
  return out;
}

// A board's file decoded as it is read: the framing through a small buffer, and each item's data
// read from the file straight into the string handed back (the kernel's copy is the only one) or
// skipped when not asked for. `left` counts from the file's size when opened: a board is replaced by
// rename, never rewritten in place, so the open file keeps that size; one that grows or shrinks
// under the reader is damage.
class BoardFile {
 public:
  BoardFile(int fd, std::uint64_t size) : fd_(fd), unread_(size) {}

  bool take(std::string_view expected) {
    if (!fill(expected.size()) || std::string_view(buffer_.data() + begin_, expected.size()) != expected) return false;
    begin_ += expected.size();
    return true;
  }
  std::optional<std::uint64_t> number(int width) {
    if (!fill(static_cast<std::size_t>(width))) return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t(static_cast<unsigned char>(buffer_[begin_ + i])) << (8 * i);
    begin_ += static_cast<std::size_t>(width);
    return v;
  }
  // `length` bytes in a string of their own: what the buffer holds, then the rest read into it.
  std::optional<std::string> bytes(std::uint64_t length) {
    if (length > left()) return std::nullopt;
    const auto size = static_cast<std::size_t>(length);
    bool whole = true;
    std::string out;
    // Uses `size`, not the count handed to the call: GCC 12's library hands the capacity it grew
    // the string to instead.
    out.resize_and_overwrite(size, [&](char* to, std::size_t) {
      const std::size_t buffered = std::min(size, end_ - begin_);
      std::memcpy(to, buffer_.data() + begin_, buffered);
      begin_ += buffered;
      whole = readFromFile(to + buffered, size - buffered);
      return size;
    });
    if (!whole) return std::nullopt;
    return out;
  }
  bool skip(std::uint64_t length) {
    if (length > left()) return false;
    const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(length, end_ - begin_));
    begin_ += buffered;
    const std::uint64_t beyond = length - buffered;
    if (beyond == 0) return true;
    if (::lseek(fd_, static_cast<off_t>(beyond), SEEK_CUR) < 0) return failRead();
    unread_ -= beyond;
    return true;
  }
  // What is left of the file as it was when opened.
  std::uint64_t left() const { return unread_ + (end_ - begin_); }
  // Whether the file ends here, and no later than its size said.
  bool atEnd() {
    if (left() != 0) return false;
    char past = 0;
    return readSome(&past, 1) == 0;
  }
  // Whether the file could not be read (rather than read as something other than a board).
  bool readFailed() const { return readFailed_; }

 private:
  // At least `wanted` bytes buffered (a piece of framing, far smaller than the buffer), reading as
  // much more as fits in the same call: framing comes in many small pieces.
  bool fill(std::size_t wanted) {
    if (end_ - begin_ >= wanted) return true;
    if (wanted > left() || wanted > buffer_.size()) return false;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < wanted) {
      const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - end_, unread_));
      const ssize_t got = readSome(buffer_.data() + end_, room);
      if (got <= 0) return false;  // cut short, or unreadable
      end_ += static_cast<std::size_t>(got);
      unread_ -= static_cast<std::uint64_t>(got);
    }
    return true;
  }
  // Exactly `n` bytes from the file, which must hold them.
  bool readFromFile(char* to, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
      const ssize_t got = readSome(to + done, n - done);
      if (got <= 0) return false;  // cut short, or unreadable
      done += static_cast<std::size_t>(got);
      unread_ -= static_cast<std::uint64_t>(got);
    }
    return true;
  }
  ssize_t readSome(char* to, std::size_t n) {
    while (true) {
      const ssize_t got = ::read(fd_, to, n);
      if (got >= 0) return got;
      if (errno != EINTR) {
        failRead();
        return -1;
      }
    }
  }
  bool failRead() {
    readFailed_ = true;
    return false;
  }

  int fd_;
  std::uint64_t unread_;  // bytes of the file not yet read into the buffer or a string
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0, end_ = 0;
  bool readFailed_ = false;
};

// Decodes a board's file, keeping the data of the types `wanted(item, type)` asks for (the others
// are skipped, never read) and the items in order, every item whatever it keeps. nullopt for a file
// that is not that board whole.
template <class Wanted>
std::optional<std::vector<Pasteboard::Item>> decode(const std::string& name, BoardFile& in, Wanted wanted) {
  if (!in.take(kMagic)) return std::nullopt;
  auto nameLength = in.number(4);
  if (!nameLength || *nameLength != name.size() || !in.take(name)) return std::nullopt;
  auto count = in.number(4);
  // An item takes at least four bytes: a count beyond what is left is damage.
  if (!count || *count > in.left() / 4) return std::nullopt;
  std::vector<Pasteboard::Item> items;
  items.reserve(static_cast<std::size_t>(*count));
  for (std::uint64_t i = 0; i < *count; ++i) {
    Pasteboard::Item& item = items.emplace_back();
    auto types = in.number(4);
    if (!types || *types > in.left() / 12) return std::nullopt;
    for (std::uint64_t t = 0; t < *types; ++t) {
      auto typeLength = in.number(4);
      if (!typeLength) return std::nullopt;
      auto type = in.bytes(*typeLength);
      if (!type) return std::nullopt;
      auto dataLength = in.number(8);
      if (!dataLength) return std::nullopt;
      if (!wanted(static_cast<std::size_t>(i), *type)) {
        if (!in.skip(*dataLength)) return std::nullopt;
        continue;
      }
      auto data = in.bytes(*dataLength);
      if (!data) return std::nullopt;
      // A type named twice in an item keeps its last data.
      item[std::move(*type)] = std::move(*data);
    }
  }
  if (!in.take(kEnd) || !in.atEnd()) return std::nullopt;
  return items;
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  auto v = rng();
  for (int i = 0; i < 16; ++i, v >>= 4) out.push_back(kHex[v & 0xf]);
  return out;
}

// Reads the board under a shared lock, keeping the data `wanted(item, type)` asks for (see decode);
// no items for a missing, unreadable or damaged board.
template <class Wanted>
std::vector<Pasteboard::Item> readItems(const std::string& name, Wanted wanted) {
  auto paths = pathsOf(name);
  if (!paths) return {};
  // Reads run on the main thread: a writer that keeps the lock is waited for only briefly, then
  // the board is read as it stands (whole: every write replaces the file by rename).
  const auto lock = FileDescriptor::lock(paths->lock, LOCK_SH, kReadLockWait);
  if (!lock) {
    kit::log(LogLevel::Info, "pasteboard %s read without its lock: %s", name.c_str(), lock.error().message.c_str());
  }
  const FileDescriptor file(::open(paths->board.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0) return {};
  BoardFile in(file.get(), static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)));
  auto items = decode(name, in, wanted);
  if (items) return std::move(*items);
  if (!in.readFailed()) kit::log(LogLevel::Warning, "pasteboard %s is damaged: read as empty", name.c_str());
  return {};
}

Result<void> writeBoard(const std::string& name, const BoardBytes& bytes) {
  auto paths = pathsOf(name);
  if (!paths) return std::unexpected(paths.error());
  auto lock = FileDescriptor::lock(paths->lock, LOCK_EX, kLockWait);
  if (!lock) return std::unexpected(lock.error());
  return files::writeAtomically(paths->board, bytes.pieces());
}

}  // namespace

bool Pasteboard::isValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (name.front() == '.') return false;  // ".", "..", and names that would hide beside the lock files
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Result<std::shared_ptr<Pasteboard>> Pasteboard::withName(const std::string& name, bool create) {
  auto paths = pathsOf(name);
  if (!paths) return std::unexpected(paths.error());
  if (files::exists(paths->board)) return std::shared_ptr<Pasteboard>(new Pasteboard(name));
  if (!create) return fail(ErrorCode::NotFound, "no pasteboard named " + name);
  auto lock = FileDescriptor::lock(paths->lock, LOCK_EX, kLockWait);
  if (!lock) return std::unexpected(lock.error());
  if (!files::exists(paths->board)) {
    if (auto made = files::writeAtomically(paths->board, encodeEmpty(name)); !made)
      return std::unexpected(made.error());
  }
  return std::shared_ptr<Pasteboard>(new Pasteboard(name));
}

Result<std::shared_ptr<Pasteboard>> Pasteboard::withUniqueName() {
  auto folder = SharedFolder::path();
  if (!folder) return std::unexpected(folder.error());
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = "lumora-" + randomSuffix();
    const auto board = *folder / (name + ".board");
    // O_EXCL claims the name even against another program choosing the same one at once.
    const int fd = ::open(board.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    const std::string empty = encodeEmpty(name);
    const bool written = ::write(fd, empty.data(), empty.size()) == static_cast<ssize_t>(empty.size());
    ::close(fd);
    if (!written) return fail(ErrorCode::Io, "cannot write pasteboard " + name);
    return std::shared_ptr<Pasteboard>(new Pasteboard(name));
  }
  return fail(ErrorCode::Io, "no unique pasteboard name found");
}

Result<void> Pasteboard::remove(const std::string& name) {
  auto paths = pathsOf(name);
  if (!paths) return std::unexpected(paths.error());
  {
    auto lock = FileDescriptor::lock(paths->lock, LOCK_EX, kLockWait);
    if (!lock) return std::unexpected(lock.error());
    if (auto removed = files::remove(paths->board); !removed) return removed;
  }
  return files::remove(paths->lock);
}

bool Pasteboard::exists(const std::string& name) {
  auto paths = pathsOf(name);
  return paths && files::exists(paths->board);
}

std::vector<Pasteboard::Item> Pasteboard::items() const {
  return readItems(name_, [](std::size_t, std::string_view) { return true; });
}

std::optional<std::string> Pasteboard::dataForType(const std::string& type) const {
  // Only the first item that has the type is read; every other item's data is skipped.
  std::optional<std::size_t> first;
  auto items = readItems(name_, [&](std::size_t item, std::string_view named) {
    if (named != type || (first && *first != item)) return false;
    first = item;
    return true;
  });
  if (!first || *first >= items.size()) return std::nullopt;  // found in a board that then read as damaged
  auto it = items[*first].find(type);
  if (it == items[*first].end()) return std::nullopt;
  return std::move(it->second);
}

std::vector<std::string> Pasteboard::strings() const {
  std::vector<std::string> out;
  for (auto& item : readItems(name_, [](std::size_t, std::string_view type) { return type == kPlainTextType; }))
    if (auto it = item.find(kPlainTextType); it != item.end()) out.push_back(std::move(it->second));
  return out;
}

std::optional<std::string> Pasteboard::string() const { return dataForType(kPlainTextType); }

Result<void> Pasteboard::setItems(const std::vector<Item>& items) { return writeBoard(name_, encode(name_, items)); }

Result<void> Pasteboard::setData(const std::string& type, std::string_view data) {
  // One item of one type, written straight from the caller's bytes (no item is built for it).
  using TypedData = std::pair<std::string_view, std::string_view>;
  const std::array<std::array<TypedData, 1>, 1> items{{{TypedData{type, data}}}};
  return writeBoard(name_, encode(name_, items));
}

}  // namespace kit
