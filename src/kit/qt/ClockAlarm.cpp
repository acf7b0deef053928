#include "kit/ClockAlarm.h"

#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>

#include "kit/FileDescriptor.h"
#include "kit/Log.h"
#include "kit/Timer.h"

namespace kit {
// Held by ClockAlarm::Impl, so not file-private (see the code map's "Naming and format").
namespace clockalarm_detail {

// The system's time zone: a file, or a link to one, replaced whole when the zone is changed.
constexpr const char* kZoneFile = "/etc/localtime";
constexpr const char* kZoneFolder = "/etc";

// The zone file as it stands, the link itself when it is one: a file put in its place reads differently.
struct ZoneFileMark {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t changedNanos = 0;
  bool operator==(const ZoneFileMark&) const = default;
};

ZoneFileMark zoneFileMark() {
  struct stat st {};
  if (::lstat(kZoneFile, &st) != 0) return {};
  return {st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace clockalarm_detail

struct ClockAlarm::Impl {
  // A timer on the real-time clock at the alarm's time, cancelled when the clock is set.
  FileDescriptor realTime{::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)};
  std::unique_ptr<QSocketNotifier> realTimeRead;
  QFileSystemWatcher zoneWatch;
  clockalarm_detail::ZoneFileMark zone = clockalarm_detail::zoneFileMark();
  int clockListener = 0;
  // Rings an alarm already due on a test clock, and stands in for the real-time timer where the
  // system offers none.
  Timer soon;
  bool isSet = false;
  Clock::TimePoint when;
  std::function<void(Ring)> onRing;

  Impl() {
    if (realTime.valid()) {
      realTimeRead = std::make_unique<QSocketNotifier>(realTime.get(), QSocketNotifier::Read);
      QObject::connect(realTimeRead.get(), &QSocketNotifier::activated, [this] { realTimeReadable(); });
    } else {
      log(LogLevel::Warning, "clock alarm: no timer on the real-time clock (%d): a step of the clock is not seen",
          errno);
    }
    zoneWatch.addPath(QString::fromUtf8(clockalarm_detail::kZoneFolder));
    watchZoneFile();
    QObject::connect(&zoneWatch, &QFileSystemWatcher::directoryChanged, [this] { zoneMayHaveChanged(); });
    QObject::connect(&zoneWatch, &QFileSystemWatcher::fileChanged, [this] { zoneMayHaveChanged(); });
    clockListener = addClockSetListener([this](ClockChange change) { clockMoved(change); });
  }

  ~Impl() { removeClockSetListener(clockListener); }

  void arm() {
    disarm();
    if (!isSet) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - now());
    if (!Clock::isSystemClock()) {
      // A test clock moves only when stepped (clockMoved): only a time already past waits here.
      if (left.count() <= 0) soon.start(std::chrono::milliseconds(0), false, [this] { ring(Ring::Reached); });
      return;
    }
    if (armRealTime()) return;
    soon.start(std::max(left, std::chrono::milliseconds(0)), false, [this] {
      if (now() >= when)
        ring(Ring::Reached);
      else
        arm();  // a coarse timer may come a little early
    });
  }

  bool armRealTime() {
    if (!realTime.valid()) return false;
    const auto since1970 = std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(since1970 / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(since1970 % 1000000000);
    return ::timerfd_settime(realTime.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
  }

  void disarm() {
    soon.stop();
    if (realTime.valid()) {
      const itimerspec off{};
      ::timerfd_settime(realTime.get(), 0, &off, nullptr);
    }
  }

  // A test clock run on reaches the alarm's time or not, as time passing would; a clock set
  // elsewhere may have jumped the time of day.
  void clockMoved(ClockChange change) {
    if (change == ClockChange::Set)
      ring(Ring::TimeChanged);
    else if (isSet && now() >= when)
      ring(Ring::Reached);
  }

  void realTimeReadable() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(realTime.get(), &expirations, sizeof expirations);
    if (n == sizeof expirations)
      ring(Ring::Reached);
    else if (n < 0 && errno == ECANCELED)
      ring(Ring::TimeChanged);  // the clock was set
  }

  void zoneMayHaveChanged() {
    // The folder holds more than the zone: only a new zone file rings.
    const clockalarm_detail::ZoneFileMark seen = clockalarm_detail::zoneFileMark();
    watchZoneFile();
    if (seen == zone) return;
    zone = seen;
    ring(Ring::TimeChanged);
  }

  // The zone file itself (through its link), rewritten in place by an update of the zone data; a
  // watch on a file replaced since is gone, so it is taken again.
  void watchZoneFile() {
    const QString file = QString::fromUtf8(clockalarm_detail::kZoneFile);
    struct stat st {};
    if (::stat(clockalarm_detail::kZoneFile, &st) == 0 && !zoneWatch.files().contains(file)) zoneWatch.addPath(file);
  }

  void ring(Ring why) {
    if (!isSet) return;
    isSet = false;
    disarm();
    auto fn = std::move(onRing);
    onRing = {};
    if (fn) fn(why);
  }
};

ClockAlarm::ClockAlarm() : impl_(std::make_unique<Impl>()) {}

ClockAlarm::~ClockAlarm() = default;

void ClockAlarm::set(Clock::TimePoint when, std::function<void(Ring)> onRing) {
  impl_->isSet = true;
  impl_->when = when;
  impl_->onRing = std::move(onRing);
  impl_->arm();
}

void ClockAlarm::cancel() {
  impl_->isSet = false;
  impl_->onRing = {};
  impl_->disarm();
}

bool ClockAlarm::isSet() const { return impl_->isSet; }

}  // namespace kit
