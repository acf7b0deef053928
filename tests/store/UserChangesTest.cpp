// The user's changes asked for on the main thread while another thread holds the store's lock
// (store::changeWhenFree): queued, never made on the asking thread, made after the holder in the
// order asked, each told back on the main thread; made at once again when nothing waits.

#include "store/CookItemArchive.h"
#include "store/StoreWriteLock.h"

#include "kit/EventLoop.h"
#include "kit/LifeGuard.h"
#include "support/Spin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A namespace of its own: the store tests are built as one unit.
namespace storetest::userchanges {
namespace {

class UserChanges : public testsupport::KitTest {};

TEST_F(UserChanges, WaitForTheHolderInTheOrderAskedAndNeverOnTheAskingThread) {
  kit::ensureEventLoop();
  const char* folder = CookItemArchive::kListFolder;
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false, released = false;
  std::thread holder([&] {
    store::StoreWriteLock lock(folder);
    std::unique_lock held(mutex);
    holding = true;
    changed.notify_all();
    // Let go once the test says so, or, should it never (a change made waiting on the main thread),
    // once the wait bound has passed.
    (void)changed.wait_for(held, kit::kWaitBound, [&] { return released; });
  });
  {
    std::unique_lock held(mutex);
    ASSERT_TRUE(changed.wait_for(held, kit::kWaitBound, [&] { return holding; }));
  }

  const std::thread::id asking = std::this_thread::get_id();
  std::atomic<bool> madeOnTheAskingThread{false};
  std::vector<int> made, told;  // told: +n made, -n refused
  const kit::LifeGuard owner;
  for (int n : {1, 2, 3}) {
    EXPECT_FALSE(store::changeWhenFree(
        folder, owner,
        [&, n] {
          if (std::this_thread::get_id() == asking) madeOnTheAskingThread = true;
          made.push_back(n);
          return n != 2;
        },
        [&, n](bool ok) { told.push_back(ok ? n : -n); }))
        << "change " << n << " made while the lock was held";
  }
  kit::processEvents();
  EXPECT_TRUE(told.empty());
  {
    std::lock_guard held(mutex);
    released = true;
  }
  changed.notify_all();
  holder.join();

  EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(told.size()) == 3u; }));
  EXPECT_EQ(made, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(told, (std::vector<int>{1, -2, 3}));
  EXPECT_FALSE(madeOnTheAskingThread);

  bool toldAtOnce = false;
  EXPECT_TRUE(store::changeWhenFree(
      folder, owner, [] { return true; }, [&](bool) { toldAtOnce = true; }));
  EXPECT_TRUE(toldAtOnce);
}

}  // namespace
}  // namespace storetest::userchanges
