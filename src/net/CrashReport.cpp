/*
 * Leaves a report file when an exception escapes, and writes and reads the same format in ordinary
 * code. install escapes the known fields ahead of time into a static slot and publishes it through
 * an atomic pointer; onTerminate loads that pointer and adds the exception's type, reason and call
 * stack. head and tail serve both install and write, which keeps the two kinds of report alike
 * field for field. Until install has run, onTerminate has no slot and writes nothing.
 */
#include "net/CrashReport.h"

#include "kit/Files.h"
#include "model/StringHelper.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <unwind.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace CrashReport {
namespace {

constexpr std::size_t kMaxPath = PATH_MAX;
constexpr std::size_t kMaxQueryPart = 4096;
constexpr int kMaxFrames = 64;
constexpr std::size_t kMaxEscapedReason = 2048;

// What the handler writes besides the exception itself, escaped in advance.
struct Prepared {
  char path[kMaxPath];
  char head[kMaxQueryPart];  // "addException&=app&=version&=device"
  char tail[kMaxQueryPart];  // "&=locale&=system&=version&=model&=orientation\n"
};

// Two slots, so that re-arming never changes the one a dying thread may be reading.
Prepared gSlots[2];
std::atomic<Prepared*> gArmed{nullptr};
std::terminate_handler gPrevious = nullptr;

std::string head(const Fields& fields) {
  return "addException&=" + URLEncodedString(fields.appKey) + "&=" + URLEncodedString(fields.bundleVersion) +
         "&=" + URLEncodedString(fields.uniqueIdentifier);
}

std::string tail(const Fields& fields) {
  return "&=" + URLEncodedString(fields.currentLocale) + "&=" + URLEncodedString(fields.currentSystemName) +
         "&=" + URLEncodedString(fields.currentSystemVersion) + "&=" + URLEncodedString(fields.currentModel) +
         "&=" + std::to_string(fields.currentOrientation) + "\n";
}

// Cuts a text that does not fit and always ends it with a null, which writeText needs to find the
// length. With a capacity of 4096, a text of 5000 bytes keeps its first 4095.
void copyInto(char* out, std::size_t capacity, const std::string& text) {
  const std::size_t count = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), count);
  out[count] = '\0';
}

// write may take only part of the bytes, so the loop goes on from where it stopped. An interrupted
// call is repeated; another error or a zero result ends the loop.
void writeAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

// Percent-escapes without allocating: the same escaping as URLEncodedString.
void writeEscaped(int fd, const char* text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char buffer[256];
  std::size_t used = 0;
  for (std::size_t i = 0; text[i] != '\0' && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    // Keeps room for the longest output of one byte, three characters: with 254 used, 257 would
    // pass the 256 available, so the buffer is written out first.
    if (used + 3 > sizeof buffer) {
      writeAll(fd, buffer, used);
      used = 0;
    }
    if (plain) {
      buffer[used++] = static_cast<char>(c);
    } else {
      buffer[used++] = '%';
      buffer[used++] = kHex[c >> 4];
      buffer[used++] = kHex[c & 0x0f];
    }
  }
  writeAll(fd, buffer, used);
}

// The reason of the exception in flight, or a fixed text when it is no std::exception.
const char* currentReason() {
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      return error.what();
    } catch (...) {
    }
  }
  return "uncaught exception";
}

struct FrameWalk {
  void** frames;
  int count;
};

_Unwind_Reason_Code keepFrame(_Unwind_Context* context, void* walkArg) {
  auto* walk = static_cast<FrameWalk*>(walkArg);
  if (walk->count == kMaxFrames) return _URC_END_OF_STACK;
  walk->frames[walk->count++] = reinterpret_cast<void*>(_Unwind_GetIP(context));
  return _URC_NO_REASON;
}

// The calling thread's return addresses, innermost first. The C++ runtime's own unwinder walks them,
// which is loaded with the program: backtrace() would load a copy of it on first use, and that load
// waits behind any library another thread is loading at the time.
int stackFrames(void* (&frames)[kMaxFrames]) {
  FrameWalk walk{frames, 0};
  _Unwind_Backtrace(keepFrame, &walk);
  return walk.count;
}

void onTerminate() {
  if (const Prepared* prepared = gArmed.load()) {
    const int fd = ::open(prepared->path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      writeText(fd, prepared->head);
      writeText(fd, "&=");
      // name() gives the mangled form, such as St13runtime_error for std::runtime_error. The type
      // is null when terminate was called with no exception in flight.
      writeEscaped(fd, type ? type->name() : "unknown", kMaxEscapedReason);
      writeText(fd, "&=");
      writeEscaped(fd, currentReason(), kMaxEscapedReason);
      writeText(fd, prepared->tail);
      void* frames[kMaxFrames];
      // The inner call fills the array before backtrace_symbols_fd reads it, in whatever order the
      // arguments are evaluated.
      backtrace_symbols_fd(frames, stackFrames(frames), fd);
      ::close(fd);
    }
  }
  if (gPrevious) gPrevious();
  std::abort();
}

}  // namespace

void install(const std::filesystem::path& reportFile, const Fields& fields) {
  Prepared* current = gArmed.load();
  Prepared* next = current == &gSlots[0] ? &gSlots[1] : &gSlots[0];
  copyInto(next->path, sizeof next->path, reportFile.string());
  copyInto(next->head, sizeof next->head, head(fields));
  copyInto(next->tail, sizeof next->tail, tail(fields));
  (void)kit::files::createDirectories(reportFile.parent_path());
  // Published last, once all three texts are complete, so a thread that dies during install still
  // finds the previous slot whole.
  gArmed.store(next);
  // On re-arming, the current handler is already onTerminate; saving it as gPrevious would make it
  // call itself without end.
  if (std::get_terminate() != &onTerminate) gPrevious = std::set_terminate(&onTerminate);
}

bool write(const std::filesystem::path& reportFile, const Fields& fields, const std::string& name,
           const std::string& reason, const std::string& stackTrace) {
  // tail ends in the line break that separates the query from the stack, so stackTrace follows it
  // directly.
  const std::string text =
      head(fields) + "&=" + URLEncodedString(name) + "&=" + URLEncodedString(reason) + tail(fields) + stackTrace;
  return kit::files::writeAtomically(reportFile, text).has_value();
}

kit::Result<Report> read(const std::filesystem::path& reportFile) {
  auto text = kit::files::readAll(reportFile);
  if (!text) return std::unexpected(text.error());
  if (text->empty()) return kit::fail(kit::ErrorCode::Parse, "empty crash report " + reportFile.string());
  // Without a line break this is npos: substr then takes the whole text as the query, and the
  // stack stays empty.
  const auto lineEnd = text->find('\n');
  Report report;
  report.query = text->substr(0, lineEnd);
  if (lineEnd != std::string::npos) report.stackTrace = text->substr(lineEnd + 1);
  return report;
}

}  // namespace CrashReport
