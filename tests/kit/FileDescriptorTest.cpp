// Locks between programs, waited for a bounded time. A second open of the lock file stands in for
// the other program: flock() belongs to the open file description, so the two conflict as two
// processes would.
#include "kit/FileDescriptor.h"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <atomic>
#include <memory>
#include <thread>

#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;
using kit::FileDescriptor;

class FileDescriptorTest : public testsupport::KitTest {
 protected:
  std::filesystem::path lockFile() { return home().path() / "shared.lock"; }
};

TEST_F(FileDescriptorTest, AKeptLockGrantsOnlyWhatItsKindAllows) {
  struct Case {
    int kept, asked;
    bool granted;
  } cases[] = {
      {LOCK_SH, LOCK_SH, true}, {LOCK_SH, LOCK_EX, false}, {LOCK_EX, LOCK_SH, false}, {LOCK_EX, LOCK_EX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kept " << c.kept << ", asked " << c.asked);
    auto kept = FileDescriptor::lock(lockFile(), c.kept, 0ms);
    ASSERT_TRUE(kept);
    auto asked = FileDescriptor::lock(lockFile(), c.asked, 0ms);
    EXPECT_EQ(asked.has_value(), c.granted);
    if (asked) continue;
    EXPECT_EQ(asked.error().code, kit::ErrorCode::Timeout);
    EXPECT_NE(asked.error().message.find(lockFile().string() + " is held by another program"), std::string::npos)
        << asked.error().message;
  }
}

TEST_F(FileDescriptorTest, AWaitForALockKeptForEverEndsAtItsBound) {
  testsupport::SteppedTimeouts timeouts;
  auto kept = FileDescriptor::lock(lockFile(), LOCK_EX, 0ms);
  ASSERT_TRUE(kept);
  // Waited for on a worker, as by a program that needs the lock. Shared with it: a wait that never
  // ends leaves the worker behind instead of hanging the test.
  struct Wait {
    std::atomic<bool> done{false};
    kit::Result<FileDescriptor> result = kit::fail(kit::ErrorCode::Other, "no answer");
  };
  auto wait = std::make_shared<Wait>();
  std::thread waiter([wait, path = lockFile()] {
    wait->result = FileDescriptor::lock(path, LOCK_EX, kit::kLockWait);
    wait->done = true;
  });
  const auto stepped = timeouts.stepUntil([&] { return wait->done.load(); }, 250ms);
  if (!stepped) {
    waiter.detach();
    FAIL() << "the wait did not end";
  }
  waiter.join();
  EXPECT_GE(*stepped, kit::kLockWait) << "gave up before its bound";
  ASSERT_FALSE(wait->result);
  EXPECT_EQ(wait->result.error().code, kit::ErrorCode::Timeout);
}

}  // namespace
