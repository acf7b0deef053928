// User defaults, file helpers, keyed archives, the keychain and settings, on real files under a
// temporary home.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Keychain.h"
#include "kit/Pasteboard.h"
#include "kit/Paths.h"
#include "kit/SharedFolder.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "support/FilePermissions.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

namespace {

class StorageTest : public testsupport::KitTest {};

TEST_F(StorageTest, PathsLiveUnderTheHome) {
  const auto root = home().path();
  EXPECT_EQ(kit::Paths::documents(), root / "Documents");
  EXPECT_EQ(kit::Paths::caches(), root / "Library" / "Caches");
  EXPECT_EQ(kit::Paths::preferences(), root / "Library" / "Preferences");
  EXPECT_EQ(kit::Paths::tmp(), root / "tmp");
  EXPECT_TRUE(kit::files::isDirectory(kit::Paths::documents()));
}

TEST_F(StorageTest, TypedDefaultsSurviveARestart) {
  auto& defaults = kit::UserDefaults::standard();
  kit::Dictionary auth{{"AccessTokenKey", "t0k"}, {"ExpirationDateKey", kit::Date{1370000000.25}}};
  defaults.set("vanu_uid", "1001");
  defaults.set("apns-open", true);
  defaults.set("app-used-times", 41);
  defaults.set("ratio", 0.75);
  defaults.set("sina-weibo-oauth-expireTime", kit::Date{1370003600.5});
  defaults.set("SinaWeiboAuthData", auth);
  defaults.set("history", kit::Array{"红烧肉", 3, false});
  defaults.set("gone-soon", "x");
  defaults.remove("gone-soon");
  ASSERT_TRUE(defaults.synchronize());

  home().restart();
  auto& again = kit::UserDefaults::standard();
  EXPECT_EQ(again.stringForKey("vanu_uid"), "1001");
  EXPECT_TRUE(again.boolForKey("apns-open"));
  EXPECT_EQ(again.integerForKey("app-used-times"), 41);
  EXPECT_DOUBLE_EQ(again.doubleForKey("ratio"), 0.75);
  ASSERT_TRUE(again.dateForKey("sina-weibo-oauth-expireTime").has_value());
  EXPECT_DOUBLE_EQ(again.dateForKey("sina-weibo-oauth-expireTime")->secondsSince1970, 1370003600.5);
  EXPECT_EQ(again.dictionaryForKey("SinaWeiboAuthData"), auth);
  EXPECT_EQ(again.arrayForKey("history"), (kit::Array{"红烧肉", 3, false}));
  EXPECT_FALSE(again.hasValue("gone-soon"));
  // Missing keys read as empty values.
  EXPECT_EQ(again.stringForKey("nothing"), "");
  EXPECT_FALSE(again.boolForKey("nothing"));
  EXPECT_EQ(again.integerForKey("nothing"), 0);
}

TEST_F(StorageTest, ChangesAreSavedAtTheNextTurnOfTheLoopAndADamagedFileStartsEmpty) {
  auto& defaults = kit::UserDefaults::standard();
  defaults.set("start-page", 3);
  defaults.set("showGuideView", false);
  kit::processEvents();  // no synchronize: the loop saves it
  home().restart();
  EXPECT_EQ(kit::UserDefaults::standard().integerForKey("start-page"), 3);
  EXPECT_TRUE(kit::UserDefaults::standard().hasValue("showGuideView"));

  const auto file = kit::UserDefaults::standard().file();
  ASSERT_TRUE(kit::files::writeAtomically(file, "{\"start-page\": 1, broken"));
  home().restart();
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue("start-page"));
  kit::UserDefaults::standard().set("fresh", "yes");
  EXPECT_TRUE(kit::UserDefaults::standard().synchronize());
  EXPECT_TRUE(kit::files::exists(file.string() + ".damaged"));
}

// More pieces than one vectored write takes, empty ones among them, and a big one: the file holds
// them joined, in order.
TEST_F(StorageTest, AnAtomicWriteOfPiecesJoinsThemInOrder) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(i % 7 == 3 ? "" : std::to_string(i) + ",");
  texts.push_back(std::string(3 * 1024 * 1024, 'z'));
  texts.push_back("end");
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string joined;
  for (const std::string& text : texts) joined += text;
  const auto file = kit::Paths::documents() / "pieces.bin";
  ASSERT_TRUE(kit::files::writeAtomically(file, pieces));
  EXPECT_EQ(*kit::files::readAll(file), joined);
  ASSERT_TRUE(kit::files::writeAtomically(file, std::vector<std::string_view>{}));
  EXPECT_EQ(*kit::files::readAll(file), "");
}

TEST_F(StorageTest, AtomicWritesLeaveNoTemporaryFilesAndHelpersReportErrors) {
  const auto folder = kit::Paths::documents() / "a" / "b";
  ASSERT_TRUE(kit::files::writeAtomically(folder / "one.txt", "first"));
  ASSERT_TRUE(kit::files::writeAtomically(folder / "one.txt", "second"));
  ASSERT_TRUE(kit::files::append(folder / "two.txt", "ab"));
  ASSERT_TRUE(kit::files::append(folder / "two.txt", "cd"));
  EXPECT_EQ(*kit::files::readAll(folder / "one.txt"), "second");
  EXPECT_EQ(*kit::files::list(folder), (std::vector<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(*kit::files::size(folder / "two.txt"), 4u);
  EXPECT_EQ(*kit::files::size(kit::Paths::documents() / "a"), 10u);
  ASSERT_TRUE(kit::files::copy(folder, kit::Paths::tmp() / "copy"));
  EXPECT_EQ(*kit::files::readAll(kit::Paths::tmp() / "copy" / "two.txt"), "abcd");
  ASSERT_TRUE(kit::files::remove(kit::Paths::documents() / "a"));
  EXPECT_FALSE(kit::files::exists(folder));
  EXPECT_TRUE(kit::files::remove(folder));  // already gone is fine

  EXPECT_EQ(kit::files::readAll(folder / "none").error().code, kit::ErrorCode::NotFound);
  EXPECT_EQ(kit::files::list(folder).error().code, kit::ErrorCode::NotFound);
  EXPECT_FALSE(kit::files::size(folder / "none"));
  // A file where a folder must go.
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::tmp() / "plain", "x"));
  EXPECT_FALSE(kit::files::writeAtomically(kit::Paths::tmp() / "plain" / "inside", "y"));
}

// presence() says "absent" only when the folder that would hold the path was reached and the path is
// not in it; whatever keeps it from looking is an error, never an absence. list() likewise tells a
// folder that is not there from one behind a link whose target is gone.
// A bounded read takes a file of up to its bound whole (one larger than the read buffer too) and
// fails on one a byte longer, as on an empty bound for any content.
TEST_F(StorageTest, ABoundedReadTakesUpToItsBoundAndFailsPastIt) {
  const auto file = kit::Paths::tmp() / "picture";
  struct Case {
    std::size_t size, bound;
    bool fits;
  };
  const Case cases[] = {{0, 0, true},      {1, 0, false},          {100, 100, true},
                        {101, 100, false}, {200000, 200000, true}, {200001, 200000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, bound " + std::to_string(c.bound));
    ASSERT_TRUE(kit::files::writeAtomically(file, std::string(c.size, 'j')));
    auto read = kit::files::readAtMost(file, c.bound);
    ASSERT_EQ(read.has_value(), c.fits);
    if (c.fits)
      EXPECT_EQ(read->size(), c.size);
    else
      EXPECT_EQ(read.error().code, kit::ErrorCode::InvalidArgument);
  }
  EXPECT_EQ(kit::files::readAtMost(kit::Paths::tmp() / "none", 10).error().code, kit::ErrorCode::NotFound);
}

TEST_F(StorageTest, PresenceIsAbsentOnlyWhereTheFolderWasReached) {
  using kit::files::Presence;
  const auto root = kit::Paths::documents();
  ASSERT_TRUE(kit::files::writeAtomically(root / "here" / "file", "x"));
  ASSERT_TRUE(kit::files::createDirectories(root / "locked"));
  ASSERT_EQ(::symlink((root / "moved-away").c_str(), (root / "link").c_str()), 0);
  ASSERT_EQ(::symlink((root / "moved-away").c_str(), (root / "here" / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink((root / "loop").c_str(), (root / "loop").c_str()), 0);
  struct Case {
    std::filesystem::path path;
    std::optional<Presence> expected;  // nullopt: cannot be told
  };
  const Case cases[] = {
      {root / "here" / "file", Presence::Present},
      {root / "here", Presence::Present},
      {root / "here" / "none", Presence::Absent},
      {root / "here" / "dangling", std::nullopt},
      {root / "link" / "file", std::nullopt},
      {root / "missing" / "file", std::nullopt},
      {root / "here" / "file" / "inside", std::nullopt},
      {root / "loop", std::nullopt},
      {root / "locked" / "file", std::nullopt},
  };
  testsupport::ModeFor locked(root / "locked", std::filesystem::perms::none);
  testsupport::PermissionsApply asAUser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto found = kit::files::presence(c.path);
    if (c.expected) {
      ASSERT_TRUE(found) << found.error().describe();
      EXPECT_EQ(*found, *c.expected);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().code, kit::ErrorCode::Io);
    }
  }
  EXPECT_EQ(kit::files::list(root / "missing").error().code, kit::ErrorCode::NotFound);
  EXPECT_EQ(kit::files::list(root / "link").error().code, kit::ErrorCode::Io);
  EXPECT_EQ(kit::files::list(root / "locked").error().code, kit::ErrorCode::Io);
}

// The user's data and credentials are the user's alone: files 0600, the folders made for them 0700.
TEST_F(StorageTest, FilesAndFoldersTheAppMakesArePrivate) {
  auto& defaults = kit::UserDefaults::standard();
  defaults.set("vanu_uid", "1001");
  ASSERT_TRUE(defaults.synchronize());
  const auto archive = kit::Paths::documents() / "list" / "1";
  ASSERT_TRUE(kit::archiveToFile(archive, kit::Value("x"), "cookbook"));
  ASSERT_TRUE(kit::Keychain::setSecret("sina", "token", "s3cret"));
  const auto appended = kit::Paths::documents() / "reporting" / "reporting-0";
  ASSERT_TRUE(kit::files::append(appended, "line"));
  const auto database = kit::Paths::documents() / "sqlite" / "shared.sqlite";
  ASSERT_TRUE(kit::files::ensurePrivateFile(database));
  // A file an earlier version left readable by others keeps its content and loses the others' access.
  ASSERT_TRUE(kit::files::writeAtomically(database, "kept", 0644));
  ASSERT_TRUE(kit::files::ensurePrivateFile(database));
  EXPECT_EQ(*kit::files::readAll(database), "kept");
  // One copied back from a backup the user may not write: still the user's, made writable again.
  const auto copied = kit::Paths::documents() / "copied.sqlite";
  ASSERT_TRUE(kit::files::writeAtomically(copied, "kept", 0400));
  {
    testsupport::PermissionsApply asAUser;
    ASSERT_TRUE(kit::files::ensurePrivateFile(copied));
  }

  auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  };
  for (const auto& file :
       {defaults.file(), archive, kit::Paths::preferences() / "keychain.json", appended, database, copied})
    EXPECT_EQ(mode(file), 0600u) << file;
  for (const auto& folder : {kit::Paths::documents(), kit::Paths::preferences(), archive.parent_path(),
                             appended.parent_path(), database.parent_path()})
    EXPECT_EQ(mode(folder), 0700u) << folder;
}

// A defaults file that cannot be read (a folder in its place, which even root cannot read; a link
// whose target is away; no right to read it) is never replaced: the app runs on defaults in memory,
// says why once, and the first change that cannot be saved is told once. The file, back, reads whole.
TEST_F(StorageTest, UnreadableDefaultsFileIsLeftAloneAndTheSetLivesInMemory) {
  const auto file = kit::UserDefaults::standard().file();
  const auto kept = home().path() / "dotfiles" / "lumora-defaults.json";
  const struct Case {
    const char* name;
    std::function<void()> fault, undo;
  } cases[] = {
      {"a folder in its place",
       [&] {
         ASSERT_TRUE(kit::files::move(file, kept));
         ASSERT_TRUE(kit::files::createDirectories(file / "inside"));
       },
       [&] {
         ASSERT_TRUE(kit::files::remove(file));
         ASSERT_TRUE(kit::files::move(kept, file));
       }},
      {"a link whose target is away",
       [&] {
         ASSERT_TRUE(kit::files::move(file, kept));
         ASSERT_EQ(::symlink(kept.c_str(), file.c_str()), 0);
         ASSERT_TRUE(kit::files::move(kept, kept.string() + ".away"));
       },
       [&] {
         ASSERT_TRUE(kit::files::move(kept.string() + ".away", kept));
         ASSERT_TRUE(kit::files::remove(file));
         ASSERT_TRUE(kit::files::move(kept, file));
       }},
      {"no right to read it", [&] { ASSERT_EQ(::chmod(file.c_str(), 0200), 0); },
       [&] { ASSERT_EQ(::chmod(file.c_str(), 0600), 0); }},
  };
  int told = 0;
  kit::UserDefaults::setOnChangeNotSaved([&](kit::UserDefaults::NotSavedReason) { ++told; });
  testsupport::PermissionsApply permissions;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    told = 0;
    (void)kit::files::remove(file);
    kit::UserDefaults::reloadStandard();
    kit::UserDefaults::standard().set("showGuideView", false);
    ASSERT_TRUE(kit::UserDefaults::standard().synchronize());
    const std::string saved = *kit::files::readAll(file);
    c.fault();
    if (HasFatalFailure()) return;
    testsupport::LogCapture log;
    home().restart();
    auto& defaults = kit::UserDefaults::standard();
    EXPECT_EQ(log.count("user defaults file cannot be read"), 1u) << log.text();
    EXPECT_FALSE(defaults.hasValue("showGuideView"));
    defaults.set("showGuideView", true);  // the app's own bookkeeping: only logged
    kit::processEvents();
    EXPECT_EQ(told, 0);
    defaults.setChoice("download-image-wwan", true);
    kit::processEvents();  // the save the change schedules
    defaults.setChoice("download-image-wwan", false);
    EXPECT_FALSE(defaults.synchronize());
    kit::processEvents();
    EXPECT_EQ(told, 1) << "once, not at every change";
    EXPECT_FALSE(kit::files::exists(file.string() + ".damaged"));
    if (std::string(c.name) == "a link whose target is away") {
      EXPECT_FALSE(kit::files::exists(kept)) << "nothing made where the link points";
    }
    c.undo();
    if (HasFatalFailure()) return;
    home().restart();
    EXPECT_EQ(kit::files::readAll(file).value_or("<unread>"), saved);
    EXPECT_TRUE(kit::UserDefaults::standard().hasValue("showGuideView"));
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("showGuideView"));
  }
  kit::UserDefaults::setOnChangeNotSaved(nullptr);
}

// A file the app keeps by writing it whole and renaming, kept as a link (a dotfile manager's, by a
// path from anywhere, from the link's folder, or through a second link): written through the link,
// which stays; the file it names is replaced in its own folder. A link whose file's folder is away
// takes no write and nothing is made.
TEST_F(StorageTest, KeptFilesThatAreLinksAreWrittenThroughThem) {
  const auto dotfiles = home().path() / "dotfiles";
  ASSERT_TRUE(kit::files::createDirectories(dotfiles));
  const auto board = *kit::SharedFolder::path() / "linked.board";
  const struct Writer {
    const char* name;
    std::filesystem::path path;
    std::function<bool(const std::string&)> write;
    std::function<std::string()> read;
  } writers[] = {
      {"the user defaults", kit::UserDefaults::standard().file(),
       [](const std::string& text) {
         kit::UserDefaults::standard().set("written", text);
         return kit::UserDefaults::standard().synchronize().has_value();
       },
       [] {
         kit::UserDefaults::reloadStandard();
         return kit::UserDefaults::standard().stringForKey("written");
       }},
      {"a board", board,
       [](const std::string& text) {
         auto pasteboard = kit::Pasteboard::withName("linked", true);
         return pasteboard && (*pasteboard)->setString(text).has_value();
       },
       [] {
         auto pasteboard = kit::Pasteboard::withName("linked", false);
         return pasteboard ? (*pasteboard)->string().value_or("") : "";
       }},
      {"a file", home().path() / "Documents" / "kept.txt",
       [&](const std::string& text) {
         return kit::files::writeAtomically(home().path() / "Documents" / "kept.txt", text).has_value();
       },
       [&] { return kit::files::readAll(home().path() / "Documents" / "kept.txt").value_or(""); }},
  };
  enum class Link { Absolute, Relative, Chain };
  for (const Writer& w : writers) {
    for (const Link link : {Link::Absolute, Link::Relative, Link::Chain}) {
      SCOPED_TRACE(std::string(w.name) + (link == Link::Absolute   ? ", absolute"
                                          : link == Link::Relative ? ", relative"
                                                                   : ", through a second link"));
      const auto target = dotfiles / w.path.filename();
      (void)kit::files::remove(w.path);
      (void)kit::files::remove(target);
      ASSERT_TRUE(w.write("first"));  // the app's own file, then moved away and linked
      ASSERT_TRUE(kit::files::move(w.path, target));
      std::filesystem::path named = target;
      if (link == Link::Relative) named = std::filesystem::relative(target, w.path.parent_path());
      if (link == Link::Chain) {
        named = dotfiles / (w.path.filename().string() + ".link");
        (void)kit::files::remove(named);
        ASSERT_EQ(::symlink(target.c_str(), named.c_str()), 0);
      }
      ASSERT_EQ(::symlink(named.c_str(), w.path.c_str()), 0);

      ASSERT_TRUE(w.write("second"));
      EXPECT_TRUE(std::filesystem::is_symlink(w.path)) << "the link stays";
      EXPECT_EQ(w.read(), "second");
      EXPECT_NE(kit::files::readAll(target).value_or("").find("second"), std::string::npos);
      const auto names = kit::files::list(dotfiles);
      ASSERT_TRUE(names);
      for (const std::string& name : *names)
        EXPECT_FALSE(kit::files::temporaryFileWriter(name)) << name << " left behind";
    }
  }
  // The file's folder away: refused, and nothing made there or in the link's place.
  const auto away = home().path() / "unmounted" / "kept.txt";
  const auto link = home().path() / "Documents" / "away.txt";
  ASSERT_EQ(::symlink(away.c_str(), link.c_str()), 0);
  EXPECT_FALSE(kit::files::writeAtomically(link, "lost"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(kit::files::exists(away.parent_path()));
}

// What a write cut short by a kill left beside the settings or the keychain goes at this process's
// first write of that file, while a live writer's stays; asking whether the keychain's folder takes a
// new file leaves nothing behind either.
TEST_F(StorageTest, TemporariesOfAKilledWriteGoAtTheFirstWrite) {
  // No process has the system's highest number: a writer that is gone.
  const std::string gone = kit::files::readAll("/proc/sys/kernel/pid_max").value_or("4194304\n");
  struct Kept {
    const char* name;
    std::filesystem::path file;
    std::function<bool()> write;
  };
  const std::vector<Kept> kept = {
      {"the settings", kit::UserDefaults::standard().file(),
       [] {
         kit::UserDefaults::standard().set("ratio", 0.5);
         return kit::UserDefaults::standard().synchronize().has_value();
       }},
      {"the keychain", kit::Paths::preferences() / "keychain.json",
       [] { return kit::Keychain::setSecret("sina", "token", "s3cret").has_value(); }},
  };
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    const std::string dead = k.file.string() + ".tmp-" + gone.substr(0, gone.find('\n')) + "-7";
    const std::string live = k.file.string() + ".tmp-" + std::to_string(::getpid()) + "-999999";
    ASSERT_TRUE(kit::files::writeAtomically(dead, "cut short"));
    ASSERT_TRUE(kit::files::writeAtomically(live, "being written"));
    ASSERT_TRUE(k.write());
    EXPECT_FALSE(kit::files::exists(dead)) << "a gone writer's temporary stays";
    EXPECT_TRUE(kit::files::exists(live)) << "a live writer's temporary was taken";
  }
  const auto before = kit::files::list(kit::Paths::preferences());
  ASSERT_TRUE(before);
  ASSERT_TRUE(kit::Keychain::readyToStore());
  EXPECT_EQ(kit::files::list(kit::Paths::preferences()).value_or(std::vector<std::string>{}), *before);
}

// A file set aside never takes the name of one set aside before ("-2", "-3", ... then), and a link
// stays where it is while the file it names is set aside in its own folder.
TEST_F(StorageTest, ASetAsideNeverReplacesAnEarlierOne) {
  const auto file = kit::UserDefaults::standard().file();
  for (const char* damaged : {"{\"first\": broken", "[\"second\"", "third, not JSON"}) {
    ASSERT_TRUE(kit::files::writeAtomically(file, damaged));
    home().restart();
  }
  EXPECT_EQ(kit::files::readAll(file.string() + ".damaged").value_or(""), "{\"first\": broken");
  EXPECT_EQ(kit::files::readAll(file.string() + ".damaged-2").value_or(""), "[\"second\"");
  EXPECT_EQ(kit::files::readAll(file.string() + ".damaged-3").value_or(""), "third, not JSON");

  const auto kept = home().path() / "dotfiles" / "lumora-defaults.json";
  ASSERT_TRUE(kit::files::writeAtomically(kept, "linked, not JSON"));
  ASSERT_TRUE(kit::files::remove(file));
  ASSERT_EQ(::symlink(kept.c_str(), file.c_str()), 0);
  home().restart();
  EXPECT_EQ(kit::files::readAll(kept.string() + ".damaged").value_or(""), "linked, not JSON");
  kit::UserDefaults::standard().set("fresh", "yes");
  ASSERT_TRUE(kit::UserDefaults::standard().synchronize());
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_NE(kit::files::readAll(kept).value_or("").find("fresh"), std::string::npos);
}

TEST_F(StorageTest, KeyedArchivesRoundTripAndRejectForeignFiles) {
  const auto path = kit::Paths::documents() / "cookbook.archive";
  kit::Value root(kit::Dictionary{{"cbId", "cb10001"},
                                  {"stepList", kit::Array{kit::Dictionary{{"makingOrder", "1"}}}},
                                  {"picture", kit::Bytes{std::string("\x89PNG\0\x01", 6)}},
                                  {"added", kit::Date{1.5}}});
  ASSERT_TRUE(kit::archiveToFile(path, root, "cookbook"));
  auto back = kit::unarchiveFromFile(path, "cookbook");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, root);

  EXPECT_EQ(kit::unarchiveFromFile(path, "other").error().code, kit::ErrorCode::Parse);
  EXPECT_EQ(kit::unarchiveFromFile(path.string() + ".missing").error().code, kit::ErrorCode::NotFound);
  for (const char* bad :
       {"", "not json", "[1,2]", "{\"$archiver\":\"x\",\"$version\":1,\"$top\":{}}",
        "{\"$archiver\":\"kit.KeyedArchive\",\"$version\":99,\"$top\":{\"root\":1}}",
        "{\"$archiver\":\"kit.KeyedArchive\",\"$version\":1,\"$top\":{\"root\":{\"$bytes\":\"*\"}}}"}) {
    EXPECT_FALSE(kit::unarchiveFromBytes(bad)) << bad;
  }
  // A number no double holds would be written back as null: it is refused, not read as infinity.
  EXPECT_FALSE(
      kit::unarchiveFromBytes("{\"$archiver\":\"kit.KeyedArchive\",\"$version\":1,\"$top\":{\"root\":1e400}}"));
}

TEST_F(StorageTest, KeychainFileIsPrivateToTheUser) {
  ASSERT_EQ(kit::Keychain::backendName(), "file");
  EXPECT_EQ(kit::Keychain::secret("sina", "token").error().code, kit::ErrorCode::NotFound);
  ASSERT_TRUE(kit::Keychain::setSecret("sina", "token", "s3cret"));
  ASSERT_TRUE(kit::Keychain::setSecret("qq", "token", "other"));
  EXPECT_EQ(*kit::Keychain::secret("sina", "token"), "s3cret");
  struct stat info {};
  ASSERT_EQ(::stat((kit::Paths::preferences() / "keychain.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Secrets stay out of the user defaults.
  EXPECT_EQ(kit::files::readAll(kit::UserDefaults::standard().file()).value_or("").find("s3cret"), std::string::npos);
  ASSERT_TRUE(kit::Keychain::removeSecret("sina", "token"));
  EXPECT_FALSE(kit::Keychain::secret("sina", "token"));
  EXPECT_EQ(*kit::Keychain::secret("qq", "token"), "other");
}

// The first secret stored says, once, where secrets are kept and why, without the secret; the
// file's folder, wider before, is the user's alone afterwards.
TEST_F(StorageTest, TheKeychainSaysOnceWhereItKeepsSecrets) {
  ASSERT_EQ(kit::Keychain::backendName(), "file");
  const auto folder = kit::Paths::preferences();
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  testsupport::LogCapture log;
  ASSERT_TRUE(kit::Keychain::setSecret("sina", "token", "s3cret"));
  ASSERT_TRUE(kit::Keychain::setSecret("qq", "token", "other"));
  const std::string text = log.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("secrets are kept in the file " + (folder / "keychain.json").string()), std::string::npos)
      << text;
  EXPECT_NE(text.find("keychain.backend"), std::string::npos) << "why: " << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A keychain file of the user's that no one else may write is the user's own, whatever its other
// bits (a copy from a backup or another disk): read by an ordinary user, narrowed to 0600 and logged
// once however often it is read; the next secret stored keeps every entry it held.
TEST_F(StorageTest, AKeychainFileOnlyTheUserCouldHaveWrittenIsReadAndNarrowed) {
  ASSERT_EQ(kit::Keychain::backendName(), "file");
  const auto file = kit::Paths::preferences() / "keychain.json";
  const auto elsewhere = kit::Paths::preferences() / "elsewhere.json";
  const std::string stored = "{\"sina\\ntoken\": \"s3cret\"}";
  struct Case {
    mode_t mode;
    bool throughLink;
  };
  for (const Case c : {Case{0644, false}, Case{0640, false}, Case{0400, false}, Case{0700, false}, Case{0644, true}}) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
    SCOPED_TRACE(std::string(mode) + (c.throughLink ? " through a link" : ""));
    for (const auto& path : {file, elsewhere}) (void)kit::files::remove(path);
    const auto held = c.throughLink ? elsewhere : file;
    ASSERT_TRUE(kit::files::writeAtomically(held, stored, 0600));
    if (c.throughLink) {
      ASSERT_EQ(::symlink(elsewhere.c_str(), file.c_str()), 0);
    }
    ASSERT_EQ(::chmod(held.c_str(), c.mode), 0);
    (void)kit::Keychain::takeNarrowedMode();
    testsupport::PermissionsApply asAUser;
    testsupport::LogCapture log;
    for (int reading = 0; reading < 3; ++reading)
      EXPECT_EQ(kit::Keychain::secret("sina", "token").value_or("<refused>"), "s3cret");
    EXPECT_TRUE(kit::Keychain::readyToStore());
    struct stat info {};
    ASSERT_EQ(::stat(held.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "narrowed";
    EXPECT_EQ(log.count("narrowed to 0600"), 1u) << log.text();
    EXPECT_FALSE(log.contains("refused")) << log.text();
    EXPECT_EQ(kit::Keychain::takeNarrowedMode(), mode);
    EXPECT_EQ(kit::Keychain::takeNarrowedMode(), "") << "told once";
    ASSERT_TRUE(kit::Keychain::setSecret("qq", "token", "other"));
    EXPECT_EQ(kit::Keychain::secret("sina", "token").value_or("<lost>"), "s3cret") << "kept beside the new secret";
    EXPECT_EQ(std::filesystem::is_symlink(file), c.throughLink);
    EXPECT_EQ(kit::Keychain::fileLoss(), kit::Keychain::FileLoss::None);
    EXPECT_FALSE(log.contains("s3cret"));
  }
}

// A keychain file someone else could have written (others may write it, another user's, a link to
// a link) may have been planted: refused, never read, with one clear log line however often it is
// asked; its secrets read as absent. Nothing is stored or removed while it is there, and it is never
// set aside: it stays byte for byte as it was, and once mended every secret in it reads again.
TEST_F(StorageTest, AKeychainFileOthersCouldHaveWrittenIsRefusedAndKeptWhole) {
  ASSERT_EQ(kit::Keychain::backendName(), "file");
  const auto file = kit::Paths::preferences() / "keychain.json";
  const auto elsewhere = kit::Paths::preferences() / "elsewhere.json";
  const auto hop = kit::Paths::preferences() / "hop.json";
  const std::string stored = "{\"sina\\ntoken\": \"s3cret\"}";
  struct Case {
    const char* name;
    std::function<bool()> make;
    std::function<bool()> mend;
    const char* logged;
  };
  const auto chmodTo = [&](mode_t mode) { return [&, mode] { return ::chmod(file.c_str(), mode) == 0; }; };
  std::vector<Case> cases = {
      {"writable by its group", chmodTo(0660), chmodTo(0600), "has mode 0660, which others may write"},
      {"writable by others", chmodTo(0602), chmodTo(0600), "has mode 0602, which others may write"},
      {"a link to a link",
       [&] {
         return kit::files::move(file, elsewhere).has_value() && ::symlink(elsewhere.c_str(), hop.c_str()) == 0 &&
                ::symlink(hop.c_str(), file.c_str()) == 0;
       },
       [&] { return kit::files::remove(file).has_value() && kit::files::move(elsewhere, file).has_value(); },
       "is a link to a link"},
  };
  // Only the superuser can give a file away (the tests run as root on CI).
  if (::geteuid() == 0)
    cases.push_back({"another user's", [&] { return ::chown(file.c_str(), 4242, 4242) == 0; },
                     [&] { return ::chown(file.c_str(), ::geteuid(), ::getegid()) == 0; }, "belongs to user 4242"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& path : {file, elsewhere, hop}) (void)kit::files::remove(path);
    ASSERT_TRUE(kit::files::writeAtomically(file, stored, 0600));
    ASSERT_EQ(*kit::Keychain::secret("sina", "token"), "s3cret");
    ASSERT_TRUE(c.make());
    struct stat before {};
    ASSERT_EQ(::lstat(file.c_str(), &before), 0);
    testsupport::LogCapture log;
    for (int reading = 0; reading < 3; ++reading) {
      const auto read = kit::Keychain::secret("sina", "token");
      ASSERT_FALSE(read);
      EXPECT_TRUE(kit::Keychain::isRefusal(read.error())) << read.error().describe();
    }
    EXPECT_EQ(kit::Keychain::fileLoss(), kit::Keychain::FileLoss::Refused);
    EXPECT_EQ(log.count("refused, not read"), 1u) << log.text();
    EXPECT_TRUE(log.contains(c.logged)) << log.text();
    const auto ready = kit::Keychain::readyToStore();
    ASSERT_FALSE(ready);
    EXPECT_TRUE(kit::Keychain::isRefusal(ready.error())) << "a log-in asks first: " << ready.error().describe();
    EXPECT_FALSE(kit::Keychain::removeSecret("sina", "token"));
    const auto taken = kit::Keychain::setSecret("qq", "token", "other");
    ASSERT_FALSE(taken) << "a new secret would leave the others behind in the refused file";
    EXPECT_TRUE(kit::Keychain::isRefusal(taken.error()));

    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was, mode and kind";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(kit::files::readAll(file).value_or(""), stored) << "not replaced";
    EXPECT_FALSE(kit::files::exists(kit::Paths::preferences() / "keychain.json.refused")) << "never set aside";
    EXPECT_FALSE(log.contains("s3cret"));

    ASSERT_TRUE(c.mend());
    EXPECT_EQ(kit::Keychain::secret("sina", "token").value_or("<unread>"), "s3cret") << "every secret, once mended";
  }
}

// A link the user made to keep the keychain elsewhere, to the user's own private file in a folder
// only the user can write, is read and written through as the other kept files are: the link stays.
// While the file it leads to is not there (a drive not mounted) the secrets cannot be read, which is
// no empty keychain: a secret stored then fails and nothing is made or set aside; the failure is
// logged once however often it is met. A link into a folder others can write is refused.
TEST_F(StorageTest, AKeychainLinkOfTheUsersOwnIsReadAndWrittenThrough) {
  ASSERT_EQ(kit::Keychain::backendName(), "file");
  const auto file = kit::Paths::preferences() / "keychain.json";
  const auto synced = home().path() / "synced";
  const auto target = synced / "keychain.json";
  ASSERT_TRUE(kit::files::createDirectories(synced));
  ASSERT_EQ(::chmod(synced.c_str(), 0700), 0);
  ASSERT_TRUE(kit::files::writeAtomically(target, "{\"sina\\ntoken\": \"s3cret\"}", 0600));
  ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);

  EXPECT_EQ(kit::Keychain::secret("sina", "token").value_or("<unread>"), "s3cret");
  ASSERT_TRUE(kit::Keychain::setSecret("qq", "token", "other"));
  EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link stays";
  EXPECT_NE(kit::files::readAll(target).value_or("").find("other"), std::string::npos) << "written through";
  EXPECT_EQ(kit::Keychain::fileLoss(), kit::Keychain::FileLoss::None);

  const auto away = home().path() / "away";
  ASSERT_TRUE(kit::files::move(synced, away));
  testsupport::LogCapture log;
  for (int reading = 0; reading < 3; ++reading) {
    const auto read = kit::Keychain::secret("sina", "token");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().code, kit::ErrorCode::NotFound) << "out of reach, not absent";
    EXPECT_FALSE(kit::Keychain::isRefusal(read.error())) << read.error().describe();
    EXPECT_TRUE(kit::Keychain::isLogged(read.error()));
  }
  EXPECT_FALSE(kit::Keychain::setSecret("qq", "token", "new"));
  EXPECT_EQ(log.count("keychain: "), 1u) << log.text();
  EXPECT_FALSE(std::filesystem::exists(synced)) << "nothing made where the file is away";
  EXPECT_TRUE(std::filesystem::is_symlink(file)) << "not set aside";

  ASSERT_TRUE(kit::files::move(away, synced));
  EXPECT_EQ(kit::Keychain::secret("qq", "token").value_or("<unread>"), "other") << "back with its file";
  ASSERT_EQ(::chmod(synced.c_str(), 0777), 0);
  const auto read = kit::Keychain::secret("qq", "token");
  ASSERT_FALSE(read);
  EXPECT_TRUE(kit::Keychain::isRefusal(read.error())) << "a folder others can write: " << read.error().describe();
}

// A keychain file that does not parse is set aside at once, never logged, never replaced: by the
// new secret, nor by a file damaged later. What it held is lost for the launch, as a refused
// file's is, so the accounts it kept cannot share this launch (fileLoss).
TEST_F(StorageTest, DamagedKeychainFileIsSetAsideNotOverwritten) {
  ASSERT_EQ(kit::Keychain::backendName(), "file");
  const auto file = kit::Paths::preferences() / "keychain.json";
  ASSERT_TRUE(kit::files::writeAtomically(file, "{\"sina\ntoken\": \"s3cr", 0600));
  EXPECT_EQ(kit::Keychain::fileLoss(), kit::Keychain::FileLoss::None);
  testsupport::LogCapture log;
  EXPECT_EQ(kit::Keychain::secret("sina", "token").error().code, kit::ErrorCode::NotFound);
  EXPECT_EQ(kit::Keychain::fileLoss(), kit::Keychain::FileLoss::Damaged);
  ASSERT_TRUE(kit::Keychain::setSecret("qq", "token", "other"));
  EXPECT_EQ(*kit::Keychain::secret("qq", "token"), "other");
  EXPECT_EQ(kit::Keychain::fileLoss(), kit::Keychain::FileLoss::Damaged)
      << "what the damaged file held stays out of reach this launch";
  // The bytes that could not be read are kept for inspection, not lost under the new secret.
  EXPECT_EQ(kit::files::readAll(file.string() + ".damaged").value_or(""), "{\"sina\ntoken\": \"s3cr");
  ASSERT_TRUE(kit::files::writeAtomically(file, "[\"s3cret\"", 0600));
  EXPECT_EQ(kit::Keychain::secret("qq", "token").error().code, kit::ErrorCode::NotFound);
  EXPECT_EQ(kit::files::readAll(file.string() + ".damaged").value_or(""), "{\"sina\ntoken\": \"s3cr");
  EXPECT_EQ(kit::files::readAll(file.string() + ".damaged-2").value_or(""), "[\"s3cret\"");
  EXPECT_EQ(log.count("keychain file is damaged"), 2u) << log.text();
  EXPECT_FALSE(log.contains("s3cr")) << log.text();
}

// A setting of a layer above the kit, defined the way those layers define theirs.
const kit::Setting kStorageTestHost{"storage_test.host", kit::SettingType::String, "127.0.0.1:8781", false,
                                    "a host of this test"};

TEST_F(StorageTest, SettingsComeFromOverrideEnvironmentConfFileOrDefault) {
  const std::string key = kStorageTestHost.key();
  EXPECT_EQ(kit::Settings::environmentName(key), "LUMORA_STORAGE_TEST_HOST");
  EXPECT_EQ(kStorageTestHost.string(), "127.0.0.1:8781");
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::config() / "lumora.conf",
                                          "# hosts\nstorage_test.host = conf.example:80\nbroken line\n"
                                          "network.poll_ms = fast\n"));
  kit::Settings::reload();
  EXPECT_EQ(kStorageTestHost.string(), "conf.example:80");
  EXPECT_EQ(kit::Settings::integer("network.poll_ms"), 2000);  // not a number: the default
  ::setenv("LUMORA_STORAGE_TEST_HOST", "env.example:81", 1);
  EXPECT_EQ(kStorageTestHost.string(), "env.example:81");
  kit::Settings::setOverride(key, "override:82");
  EXPECT_EQ(kStorageTestHost.string(), "override:82");
  ::unsetenv("LUMORA_STORAGE_TEST_HOST");
  kit::Settings::clearOverride(key);
  EXPECT_EQ(kStorageTestHost.string(), "conf.example:80");
  EXPECT_EQ(kit::Settings::string("no.such.key"), "");
}

TEST_F(StorageTest, KitTableHoldsOnlyTheKitsOwnSettingsAndLayersAddTheirs) {
  // This program links no layer above the kit: the app's hosts are nobody's setting here.
  EXPECT_EQ(kit::Settings::string("recipe.host_wifi"), "");
  auto keys = kit::Settings::table();
  const auto has = [&](const std::string& key) {
    return std::any_of(keys.begin(), keys.end(), [&](const kit::SettingDef& d) { return key == d.key; });
  };
  EXPECT_TRUE(has("log.level"));
  EXPECT_TRUE(has("storage_test.host"));
  EXPECT_EQ(keys.size(), kit::Settings::kitTable().size() + 1);
  // A second definition of a key does not replace the first.
  kit::Settings::define({"storage_test.host", kit::SettingType::String, "elsewhere:1", false, "again"});
  EXPECT_EQ(kStorageTestHost.string(), "127.0.0.1:8781");
}

}  // namespace
