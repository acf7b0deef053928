// The app starts, and its launches still reach it, where the folder the user's programs share
// cannot serve as it is: a hand-over socket whose path is too long for a socket's address (a deep
// home, a long TMPDIR), or a shared folder that is refused (a link, a file, another user's folder
// made first in a shared TMPDIR); where no folder can be shared at all, the app still starts,
// without hand-overs. Real processes with those environments; the test process meets the copy as a
// second launch would.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "AppCopyTest.h"
#include "kit/Files.h"
#include "support/ChildProcess.h"
#include "support/Spin.h"
#include "support/XdgHomes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How often `line` occurs in `text`.
int occurrences(const std::string& text, const std::string& line) {
  int count = 0;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// A folder under `base` whose path is `length` characters long.
fs::path folderOfLength(const fs::path& base, std::size_t length) {
  const std::string within = base.string() + "/";
  fs::path folder = within + std::string(length - within.size(), 'h');
  fs::create_directories(folder);
  return folder;
}

// Points this program's environment (and so the copy's) at the case's home and TMPDIR from the
// test's own folder; returns a folder that must stay empty (what was refused), or nothing.
using Environment = std::function<fs::path(const fs::path& testFolder)>;

enum class Outcome {
  Reached,           // the copy takes hand-overs where the shared folder is
  ReachedElsewhere,  // the shared folder is refused: the copy says once where its programs meet
  Unreachable,       // no folder can be shared: the copy runs without hand-overs and says so once
};

struct Place {
  const char* name;
  Environment environment;
  Outcome outcome;
  bool needsRoot = false;
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

// A home (LUMORA_HOME) whose shared folder is a file.
fs::path homeWithAFileForSharedFolder(const fs::path& test) {
  const fs::path home = test / "home";
  fs::create_directories(home);
  EXPECT_TRUE(kit::files::writeAtomically(home / "Shared", "not a folder"));
  ::setenv("LUMORA_HOME", home.c_str(), 1);
  return home;
}

// The runtime folder unset: the shared folder is made in TMPDIR, as on a desktop without one.
void useTmpdirWithoutRuntimeFolder(const fs::path& tmpdir) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", tmpdir.c_str(), 1);
}

const Place kPlaces[] = {
    {"AHomeOf82Characters",
     [](const fs::path& test) {
       ::setenv("LUMORA_HOME", folderOfLength(test, 82).c_str(), 1);
       return fs::path();
     },
     Outcome::Reached},
    {"ATmpdirOf84CharactersWithoutARuntimeFolder",
     [](const fs::path& test) {
       useTmpdirWithoutRuntimeFolder(folderOfLength(test, 84));
       return fs::path();
     },
     Outcome::Reached},
    {"ASharedFolderThatIsALink",
     [](const fs::path& test) {
       const fs::path home = test / "home";
       const fs::path elsewhere = test / "elsewhere";
       fs::create_directories(home);
       fs::create_directories(elsewhere);
       fs::create_directory_symlink(elsewhere, home / "Shared");
       ::setenv("LUMORA_HOME", home.c_str(), 1);
       return elsewhere;
     },
     Outcome::ReachedElsewhere},
    {"ASharedFolderThatIsAFile",
     [](const fs::path& test) {
       homeWithAFileForSharedFolder(test);
       return fs::path();
     },
     Outcome::ReachedElsewhere},
    // Another local user made the folder first in a TMPDIR every user writes to.
    {"ASharedFolderMadeFirstByAnotherUser",
     [](const fs::path& test) {
       const fs::path tmpdir = test / "tmp";
       const fs::path squatted = tmpdir / ("lumora-shared-" + std::to_string(::getuid()));
       fs::create_directories(squatted);
       fs::permissions(tmpdir, fs::perms::all | fs::perms::sticky_bit);
       fs::permissions(squatted, fs::perms::all);
       EXPECT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
       useTmpdirWithoutRuntimeFolder(tmpdir);
       return squatted;
     },
     Outcome::ReachedElsewhere, true},
    // The shared folder refused, and its stand-in in the home's preferences folder too.
    {"NoFolderThatCanBeShared",
     [](const fs::path& test) {
       const fs::path preferences = homeWithAFileForSharedFolder(test) / "Library" / "Preferences";
       EXPECT_TRUE(kit::files::writeAtomically(preferences / "Shared", "not a folder"));
       return fs::path();
     },
     Outcome::Unreachable},
};

class SharedFolderAtLaunchTest : public apptest::AppCopyTest, public ::testing::WithParamInterface<Place> {};

TEST_P(SharedFolderAtLaunchTest, TheAppStartsAndItsLaunchesReachItWhereTheyCan) {
  if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  // Each case sets its own home, TMPDIR and runtime folder; all are put back at the end.
  testsupport::XdgHomes homes(home().path() / "homes");
  homes.use("user");
  const fs::path untouched = GetParam().environment(home().path() / "case");
  const fs::path log = home().path() / "launch.log";
  testsupport::ChildProcess copy({"/bin/sh", "-c", "exec '" + lumora() + "' 2>'" + log.string() + "'"});
  ASSERT_TRUE(copy.started());

  const Outcome outcome = GetParam().outcome;
  if (outcome == Outcome::Unreachable) {
    EXPECT_TRUE(testsupport::spinUntil([&] { return !copy.running() || launchWritten(); }, 120s));
    EXPECT_TRUE(copy.running()) << kit::files::readAll(log).value_or("");
  } else {
    EXPECT_TRUE(waitForRunningCopy(copy)) << kit::files::readAll(log).value_or("");
  }
  const std::string logged = kit::files::readAll(log).value_or("");
  EXPECT_EQ(occurrences(logged, "the user's programs meet in"), outcome == Outcome::ReachedElsewhere ? 1 : 0) << logged;
  EXPECT_EQ(occurrences(logged, "URLs from other programs will not reach this app"),
            outcome == Outcome::Unreachable ? 1 : 0)
      << logged;
  if (!untouched.empty()) {
    EXPECT_TRUE(fs::is_empty(untouched)) << "the refused folder was used: " << untouched;
  }
}

INSTANTIATE_TEST_SUITE_P(Places, SharedFolderAtLaunchTest, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& place) { return std::string(place.param.name); });

}  // namespace
