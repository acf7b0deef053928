#include "kit/qt/ui/EndingSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "kit/FileDescriptor.h"
#include "kit/Log.h"

namespace kit::ui {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT};
// The signal that ends the process at once, should the end hang after the first two.
constexpr int kSignalsToEndAtOnce = 3;

// What the handler may touch: lock-free atomics only.
std::atomic<int> gWriteEnd{-1};
std::atomic<int> gSignalsCaught{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Async-signal-safe only: the number goes down the pipe (a full pipe already holds one to read), and
// the third signal is handled as if none were caught, at once, once this handler returns.
void caught(int signalNumber) {
  const int savedErrno = errno;
  if (gSignalsCaught.fetch_add(1) + 1 >= kSignalsToEndAtOnce) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(signalNumber, &byDefault, nullptr);
    ::raise(signalNumber);
  }
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  if (const int fd = gWriteEnd.load(); fd >= 0) (void)!::write(fd, &number, 1);
  errno = savedErrno;
}

}  // namespace

struct EndingSignals::Impl {
  FileDescriptor readEnd;
  FileDescriptor writeEnd;
  std::unique_ptr<QSocketNotifier> readable;
  struct sigaction before[std::size(kEndingSignals)]{};
  std::function<void(int)> ending;

  void readSignals() {
    unsigned char numbers[16];
    for (;;) {
      const ssize_t got = ::read(readEnd.get(), numbers, sizeof numbers);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) ending(numbers[i]);
    }
  }
};

EndingSignals::EndingSignals(std::function<void(int signalNumber)> ending) : impl_(std::make_unique<Impl>()) {
  impl_->ending = std::move(ending);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    log(LogLevel::Warning, "no pipe for SIGTERM and SIGINT (%s): they end the app at once", std::strerror(errno));
    return;
  }
  impl_->readEnd.reset(ends[0]);
  impl_->writeEnd.reset(ends[1]);
  impl_->readable = std::make_unique<QSocketNotifier>(impl_->readEnd.get(), QSocketNotifier::Read);
  QObject::connect(impl_->readable.get(), &QSocketNotifier::activated, [impl = impl_.get()] { impl->readSignals(); });
  gSignalsCaught.store(0);
  gWriteEnd.store(impl_->writeEnd.get());
  struct sigaction handling {};
  handling.sa_handler = caught;
  sigemptyset(&handling.sa_mask);
  // The calls the signal interrupts on other threads go on rather than fail with EINTR.
  handling.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    ::sigaction(kEndingSignals[i], &handling, &impl_->before[i]);
}

EndingSignals::~EndingSignals() {
  if (!impl_->writeEnd.valid()) return;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    ::sigaction(kEndingSignals[i], &impl_->before[i], nullptr);
  gWriteEnd.store(-1);
}

}  // namespace kit::ui
