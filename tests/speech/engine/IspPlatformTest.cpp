// Platform layer: mutexes, events, the thread gate, clocks and local time, folders.
#include "EngineTestSupport.h"

#include "speech/engine/isp_platform.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"

#include <atomic>
#include <ctime>
#include <sys/stat.h>
#include <thread>

namespace {

using engine_test::wait_until;

// Exercises the platform wrappers with real threads, short sleeps and a temporary folder. The
// mutex, event and thread tests use a second thread that blocks, check after a pause that it has
// not moved on, then release it and wait for an atomic flag or counter to change. The clock test
// compares against the C library and checks fixed stamps, and the folder tests look at permissions
// and return codes. Handles are destroyed once the other thread is finished with them.
TEST(IspMutex, NullHandleIsRefusedAndAHeldMutexWaitsForItsRelease) {
  EXPECT_EQ(ispmutex_acquire(nullptr, 100), MSC_ERR_INVALID_SESSION);
  ispmutex mutex = ispmutex_create();
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(ispmutex_acquire(mutex, ISP_LOCK_TIMEOUT_MS), 0);
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    EXPECT_EQ(ispmutex_acquire(mutex, 10), 0);  // the time-out does not cut the wait short
    acquired = true;
    ispmutex_release(mutex);
  });
  // The sleep is longer than the 10 ms time-out of the other thread, so a lock that honoured the
  // time-out would have given up before the release.
  isp_sleep_ms(50);
  EXPECT_FALSE(acquired);
  ispmutex_release(mutex);
  EXPECT_TRUE(wait_until([&] { return acquired.load(); }));
  other.join();
  ispmutex_destroy(mutex);
  EXPECT_EQ(ispmutex_destroy(nullptr), 0);
}

TEST(IspEvent, AutoResetKeepsEarlySetsAndTimesOut) {
  EXPECT_EQ(ispevent_wait(nullptr, 0), MSC_ERR_INVALID_SESSION);
  ispevent event = ispevent_create();
  ASSERT_NE(event, nullptr);
  uint32_t start = isp_tick_ms();
  EXPECT_EQ(ispevent_wait(event, 0), MSC_ERR_TIMEOUT);
  // Unsigned subtraction gives the right span even if the tick counter wraps between the two
  // readings.
  EXPECT_LT(isp_tick_ms() - start, 1000u) << "a wait of 0 does not block";
  ispevent_set(event);
  ispevent_set(event);  // several sets count as one
  // The first wait uses up both sets, so the next one finds nothing and runs for its full 30 ms.
  EXPECT_EQ(ispevent_wait(event, 0), 0);
  EXPECT_EQ(ispevent_wait(event, 30), MSC_ERR_TIMEOUT);
  EXPECT_GE(isp_tick_ms() - start, 30u);
  ispevent_destroy(event);
}

TEST(IspEvent, WakesAWaiterOnAnotherThread) {
  ispevent event = ispevent_create();
  std::atomic<int> result{-1};
  // The result stays at -1 while the thread is blocked. It does not matter if the thread starts
  // late, since a set made before the wait is kept.
  std::thread waiter([&] { result = ispevent_wait(event, ISP_WAIT_FOREVER); });
  isp_sleep_ms(20);
  EXPECT_EQ(result, -1);
  ispevent_set(event);
  EXPECT_TRUE(wait_until([&] { return result.load() == 0; }));
  waiter.join();
  ispevent_destroy(event);
}

struct gated_worker {
  // The worker needs its own handle to call the gate, but the creator learns it only when
  // isp_thread_create returns, perhaps after the thread has started; hence an atomic pointer
  // filled in later.
  std::atomic<isp_thread *> thread{nullptr};
  std::atomic<int> passes{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
};

// Each round passes the gate before it counts, so a closed gate holds the counter still. The stop
// flag is read at the top of the loop, so a suspended worker notices it only after a resume.
void *gated_loop(void *raw) {
  auto *worker = static_cast<gated_worker *>(raw);
  while (!worker->stop) {
    isp_thread_check_suspend(worker->thread);
    ++worker->passes;
    isp_sleep_ms(1);
  }
  worker->finished = true;
  return nullptr;
}

TEST(IspThread, SuspendClosesTheGateAndResumeOpensIt) {
  gated_worker worker;
  // Suspend before the thread runs, so its first pass already waits at the gate.
  isp_thread *thread = isp_thread_create(
      [](void *raw) -> void * {
        // Holds the thread back until its handle is published. The suspend comes before that, so
        // the gate is already closed when the loop first reaches it.
        auto *w = static_cast<gated_worker *>(raw);
        while (w->thread == nullptr) isp_sleep_ms(1);
        return gated_loop(raw);
      },
      &worker);
  ASSERT_NE(thread, nullptr);
  isp_thread_suspend(thread);
  worker.thread = thread;
  isp_sleep_ms(30);
  EXPECT_EQ(worker.passes, 0);
  isp_thread_resume(thread);
  EXPECT_TRUE(wait_until([&] { return worker.passes > 3; }));
  isp_thread_suspend(thread);
  // A pass already past the gate may still finish, however late a loaded machine runs it; no
  // other starts.
  int held = worker.passes;
  isp_sleep_ms(30);
  EXPECT_LE(worker.passes, held + 1);
  worker.stop = true;
  // The stop flag is set first and the gate opened second, so a waiting worker finishes at most
  // the pass it is in and then leaves the loop.
  isp_thread_resume(thread);
  // Setting finished is the worker's last use of the struct, which lives on this stack; after this
  // wait it may go out of scope.
  EXPECT_TRUE(wait_until([&] { return worker.finished.load(); }));
  isp_thread_destroy(thread);
  EXPECT_EQ(isp_thread_create(nullptr, nullptr), nullptr);
}

TEST(IspClock, LocalTimeMatchesTheLibraryAndTheStampFormatsIt) {
  isp_local_time now{};
  time_t before = time(nullptr);
  isp_localtime(&now);
  tm parts{};
  localtime_r(&before, &parts);
  // Year and month keep the form of the C library's tm: years since 1900 and months from 0, so 113
  // and 2 stand for March 2013.
  EXPECT_EQ(now.year, parts.tm_year);
  EXPECT_EQ(now.month, parts.tm_mon);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LT(now.millisecond, 1000);
  isp_localtime(nullptr);  // ignored

  isp_local_time march{113, 2, 5, 1, 10, 5, 7, 250};
  char stamp[ISP_TIME_STAMP_SIZE];
  // The stamp prints year and month as stored, then the fourth value, 1, as the day; the third, 5,
  // does not appear. Only the milliseconds are padded, so 42 becomes 042 below while the minute 5
  // stays a single digit.
  EXPECT_STREQ(isp_format_time_stamp(&march, stamp, sizeof stamp), "113/2/1-10:5:7 250");
  isp_local_time may{113, 4, 1, 6, 9, 7, 3, 42};
  EXPECT_STREQ(isp_format_time_stamp(&may, stamp, sizeof stamp), "113/4/6-9:7:3 042");
}

class IspFiles : public engine_test::TempDirTest {};

TEST_F(IspFiles, FoldersCanAlwaysBeEntered) {
  // The process mask is cleared so that the modes read back show what isp_mkdir did by itself,
  // then put back for the code that runs later.
  mode_t old_mask = umask(0);
  EXPECT_EQ(isp_mkdir("wide", 0666), 0);
  EXPECT_EQ(isp_mkdir("private", 0700), 0);
  EXPECT_EQ(isp_mkdir("open", 0777), 0);
  umask(old_mask);
  struct stat info {};
  ASSERT_EQ(stat("wide", &info), 0);
  // 0666 has no execute bits, without which a folder cannot be entered, and comes out as 0755.
  // 0700 is kept as asked, while 0777 loses write access for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(stat("private", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat("open", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(isp_access("wide", 0), 0);
}

TEST_F(IspFiles, RenameAndUnlinkReportTheirOutcome) {
  // Failure shows as a nonzero result; the exact value is left open, and 0 means success.
  EXPECT_NE(isp_rename("missing", "other"), 0);
  EXPECT_NE(isp_unlink("missing"), 0);
  FILE *file = fopen("present", "wb");
  ASSERT_NE(file, nullptr);
  fclose(file);
  EXPECT_EQ(isp_rename("present", "moved"), 0);
  EXPECT_EQ(isp_access("moved", 0), 0);
  EXPECT_EQ(isp_unlink("moved"), 0);
  // Access with mode 0 asks whether the name exists, so a nonzero result here confirms that the
  // unlink took effect.
  EXPECT_NE(isp_access("moved", 0), 0);
}

}  // namespace
