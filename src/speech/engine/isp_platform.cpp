// Platform layer over POSIX: files, clocks, threads, mutexes and events.
// Threads: isp_thread_create starts detached POSIX threads; nothing here runs callbacks.
// Locking: a thread record's mutex guards its suspended flag; an event's mutex guards its flag
// and is held only inside set and wait.
#include "speech/engine/isp_platform.h"

#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// ---------------------------------------------------------------- files

int isp_mkdir(const char *path, mode_t mode) {
  // The mask drops group and other write as well as the setuid, setgid and sticky bits. The
  // process umask can still take further bits away inside mkdir.
  mode_t safe = mode & 0755;
  // A folder that can be read but not entered is useless: give search rights with read rights.
  if (safe & 0400) safe |= 0100;
  if (safe & 0040) safe |= 0010;
  // Traced for 0640: the mask leaves 0640, the owner step gives 0740, the group step 0750, and
  // others stay at 0 because they have no read bit.
  if (safe & 0004) safe |= 0001;
  return mkdir(path, safe);
}

int isp_access(const char *path, int mode) { return access(path, mode); }

int isp_rename(const char *old_path, const char *new_path) { return rename(old_path, new_path); }

int isp_unlink(const char *path) { return unlink(path); }

// ---------------------------------------------------------------- clocks

uint32_t isp_time_sec() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<uint32_t>(now.tv_sec);
}

FILE *isp_fopen_private(const char *path, bool append) {
  // Append mode opens for reading too, because fdopen needs a descriptor whose access mode fits
  // "a+b".
  const int flags = append ? (O_RDWR | O_APPEND | O_CREAT) : (O_WRONLY | O_CREAT | O_TRUNC);
  int fd = open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // The mode given to open counts only when the file is created, so a file that already existed is
  // narrowed here.
  fchmod(fd, 0600);
  FILE *file = fdopen(fd, append ? "a+b" : "wb");
  // On success the stream owns the descriptor and fclose closes it; after a failed fdopen it is
  // still ours to close.
  if (file == nullptr) close(fd);
  return file;
}

namespace {

// Null selects the monotonic clock.
std::atomic<isp_tick_source> g_tick_source{nullptr};

uint32_t monotonic_tick_ms() {
  // A monotonic source: elapsed times stay right when the wall clock is changed.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened to 64 bits before multiplying: 5 s and 250000000 ns give 5250 ms.
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // The cut to 32 bits wraps after about 49.7 days. Unsigned subtraction survives one wrap: from
  // 0xFFFFFFF0 to 0x00000010 is 32 ms.
  return static_cast<uint32_t>(ms);
}

}  // namespace

uint32_t isp_tick_ms() {
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // the source in between.
  isp_tick_source source = g_tick_source.load(std::memory_order_acquire);
  return source != nullptr ? source() : monotonic_tick_ms();
}

isp_tick_source isp_set_tick_source(isp_tick_source source) {
  return g_tick_source.exchange(source, std::memory_order_acq_rel);
}

void isp_sleep_ms(uint32_t ms) {
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the unslept time back into wait, so the loop sleeps only the
  // remainder instead of starting over.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void isp_localtime(isp_local_time *out) {
  if (out == nullptr) return;
  timeval now{};
  gettimeofday(&now, nullptr);
  // Seconds and milliseconds come from the same reading, so they cannot disagree at a second
  // boundary.
  time_t seconds = now.tv_sec;
  tm parts{};
  localtime_r(&seconds, &parts);
  out->year = parts.tm_year;
  out->month = parts.tm_mon;
  out->weekday = parts.tm_wday;
  out->day = parts.tm_mday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
  out->millisecond = static_cast<int>((now.tv_usec / 1000) % 1000);
}

// ---------------------------------------------------------------- threads

struct isp_thread {
  // The gate is cooperative: suspend only sets the flag, and the thread stops when it next calls
  // isp_thread_check_suspend.
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  pthread_t id;
  // 1 while the gate is closed, 0 while it is open.
  int suspended;
};

namespace {

// Carries the routine and its argument to the new thread, which takes ownership of this heap
// object.
struct thread_start {
  isp_thread_routine routine;
  void *arg;
};

void *thread_trampoline(void *raw) {
  // Copied and freed before the routine runs, so nothing leaks however the routine ends.
  thread_start start = *static_cast<thread_start *>(raw);
  delete static_cast<thread_start *>(raw);
  return start.routine(start.arg);
}

}  // namespace

isp_thread *isp_thread_create(isp_thread_routine routine, void *arg) {
  if (routine == nullptr) return nullptr;
  auto *thread = new (std::nothrow) isp_thread{};
  if (thread == nullptr) return nullptr;
  pthread_mutex_init(&thread->mutex, nullptr);
  pthread_cond_init(&thread->cond, nullptr);
  thread->suspended = 0;
  auto *start = new (std::nothrow) thread_start{routine, arg};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // A failed allocation is turned into an error code so that both failures share the cleanup
  // below. Once pthread_create succeeds, start belongs to the new thread and may already be freed.
  int failed = start == nullptr ? ENOMEM : pthread_create(&thread->id, &attributes, thread_trampoline, start);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    delete start;
    pthread_cond_destroy(&thread->cond);
    pthread_mutex_destroy(&thread->mutex);
    delete thread;
    return nullptr;
  }
  // The routine may already be running, or even have finished, before the caller receives this
  // record.
  return thread;
}

// Frees the record only; it neither stops the thread nor waits for it.
int isp_thread_destroy(isp_thread *thread) {
  if (thread == nullptr) return 0;
  pthread_cond_destroy(&thread->cond);
  pthread_mutex_destroy(&thread->mutex);
  delete thread;
  return 0;
}

void isp_thread_suspend(isp_thread *thread) {
  if (thread == nullptr) return;
  pthread_mutex_lock(&thread->mutex);
  if (thread->suspended == 0) thread->suspended = 1;
  pthread_mutex_unlock(&thread->mutex);
}

void isp_thread_resume(isp_thread *thread) {
  if (thread == nullptr) return;
  pthread_mutex_lock(&thread->mutex);
  if (thread->suspended == 1) {
    thread->suspended = 0;
    // Signalled under the mutex, so the wake cannot fall between the waiter's flag test and its
    // wait.
    pthread_cond_signal(&thread->cond);
  }
  pthread_mutex_unlock(&thread->mutex);
}

void isp_thread_check_suspend(isp_thread *thread) {
  if (thread == nullptr) return;
  pthread_mutex_lock(&thread->mutex);
  while (thread->suspended == 1) pthread_cond_wait(&thread->cond, &thread->mutex);
  pthread_mutex_unlock(&thread->mutex);
}

// ---------------------------------------------------------------- mutexes

struct isp_mutex {
  pthread_mutex_t mutex;
};

ispmutex ispmutex_create() {
  auto *mutex = new (std::nothrow) isp_mutex{};
  if (mutex == nullptr) return nullptr;
  pthread_mutex_init(&mutex->mutex, nullptr);
  // The cast logs only the low 32 bits of the pointer.
  log_debug("ispmutex_create | mutex = 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(mutex)));
  return mutex;
}

int ispmutex_destroy(ispmutex mutex) {
  if (mutex == nullptr) return 0;
  pthread_mutex_destroy(&mutex->mutex);
  delete mutex;
  return 0;
}

int ispmutex_acquire(ispmutex mutex, uint32_t timeout_ms) {
  if (mutex == nullptr) return MSC_ERR_INVALID_SESSION;
  uint32_t waited = 0;
  for (;;) {
    int result = pthread_mutex_lock(&mutex->mutex);
    if (result != EBUSY) return result;
    if (waited >= timeout_ms) return MSC_ERR_TIMEOUT;
    isp_sleep_ms(10);
    waited += 10;
  }
}

int ispmutex_release(ispmutex mutex) {
  if (mutex != nullptr) pthread_mutex_unlock(&mutex->mutex);
  return 0;
}

// ---------------------------------------------------------------- events

struct isp_event {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  uint32_t signalled;
};

ispevent ispevent_create() {
  auto *event = new (std::nothrow) isp_event{};
  if (event == nullptr) return nullptr;
  pthread_mutex_init(&event->mutex, nullptr);
  // Waits measure time on the monotonic clock, like isp_tick_ms.
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // The deadline in ispevent_wait is an absolute monotonic time. On the default realtime clock it
  // would normally lie far in the past, and timed waits would end at once.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&event->cond, &attributes);
  pthread_condattr_destroy(&attributes);
  event->signalled = 0;
  log_debug("ispevent_create | event = 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(event)));
  return event;
}

int ispevent_destroy(ispevent event) {
  if (event == nullptr) return 0;
  pthread_cond_destroy(&event->cond);
  pthread_mutex_destroy(&event->mutex);
  delete event;
  return 0;
}

int ispevent_set(ispevent event) {
  if (event == nullptr) return 0;
  pthread_mutex_lock(&event->mutex);
  event->signalled = 1;
  // Every waiter wakes, but the first to get the mutex clears the flag; the others find 0 and wait
  // again.
  pthread_cond_broadcast(&event->cond);
  pthread_mutex_unlock(&event->mutex);
  return 0;
}

int ispevent_wait(ispevent event, uint32_t timeout_ms) {
  if (event == nullptr) return MSC_ERR_INVALID_SESSION;
  // An absolute deadline fixed once, so spurious wake-ups do not lengthen the wait.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
  deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  // pthread_cond_timedwait rejects nanoseconds of a full second or more. With 800000000 ns on the
  // clock, 1700 ms adds 1 s and gives 1500000000 ns, which becomes one more second and 500000000
  // ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&event->mutex);
  while (event->signalled == 0) {
    // A zero time-out only polls: it consumes a flag already set and never blocks.
    if (timeout_ms == 0) break;
    int result = timeout_ms == ISP_WAIT_FOREVER ? pthread_cond_wait(&event->cond, &event->mutex)
                                                : pthread_cond_timedwait(&event->cond, &event->mutex, &deadline);
    if (result == ETIMEDOUT) break;
  }
  int outcome = MSC_ERR_TIMEOUT;
  // Tested again after a time-out, so a set that arrives just as the deadline passes still counts
  // as success.
  if (event->signalled != 0) {
    event->signalled = 0;
    outcome = MSC_OK;
  }
  pthread_mutex_unlock(&event->mutex);
  return outcome;
}
