// Named pasteboards between two real programs (this test and the stand-in partner app), and the
// scheme registry they share.

#include "kit/Pasteboard.h"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/SharedFolder.h"
#include "kit/UrlSchemes.h"
#include "support/ChildProcess.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using kit::Pasteboard;
using testsupport::buildProgram;
using testsupport::runProgram;

class PasteboardTest : public testsupport::KitTest {
 protected:
  std::filesystem::path shared() { return *kit::SharedFolder::path(); }
  void script(const std::string& text) {
    ASSERT_TRUE(kit::files::writeAtomically(shared() / "partner-pb.script", text));
  }
  // Runs the partner as if it had been handed a URL, to its end.
  void runPartner() {
    ASSERT_EQ(runProgram({buildProgram("standins/lumora-partner-app").string(), "--scheme", "pb", "pb://go"}), 0);
  }
  std::string partnerLog() { return kit::files::readAll(shared() / "partner-pb.log").value_or(""); }
  static std::string fnv(const std::string& data) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
    char out[64];
    std::snprintf(out, sizeof out, "len=%zu fnv=%016" PRIx64, data.size(), h);
    return out;
  }
};

TEST_F(PasteboardTest, TwoProgramsExchangeMultiTypeItems) {
  auto board = Pasteboard::withName("exchange", true);
  ASSERT_TRUE(board);
  ASSERT_TRUE((*board)->setItems({{{"public.utf8-plain-text", "3.9.5\nv"}, {"public.png", std::string("\x89PNG\0", 5)}},
                                  {{"public.utf8-plain-text", "second"}}}));
  script(
      "read exchange\nclear exchange\nwrite reply public.utf8-plain-text=hi\\x20there content=\\x00\\x01\n"
      "write reply qzappDataType=\\xff\n");
  runPartner();

  const std::string log = partnerLog();
  EXPECT_NE(log.find("board exchange 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("item 0 public.png 89504e4700\n"), std::string::npos) << log;
  EXPECT_NE(log.find("item 0 public.utf8-plain-text 332e392e350a76\n"), std::string::npos) << log;
  EXPECT_NE(log.find("item 1 public.utf8-plain-text 7365636f6e64\n"), std::string::npos) << log;
  EXPECT_TRUE((*board)->items().empty());  // the partner cleared it

  auto reply = Pasteboard::withName("reply", false);
  ASSERT_TRUE(reply);
  const auto items = (*reply)->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("public.utf8-plain-text"), "hi there");
  EXPECT_EQ(items[0].at("content"), std::string("\0\x01", 2));
  EXPECT_EQ(items[1].at("qzappDataType"), "\xff");
  EXPECT_EQ((*reply)->strings(), std::vector<std::string>{"hi there"});
  EXPECT_EQ((*reply)->dataForType("qzappDataType"), "\xff");
  EXPECT_FALSE((*reply)->dataForType("public.png"));
}

TEST_F(PasteboardTest, TenMegabytesPassBetweenProgramsAndSixteenInOne) {
  std::string big(10 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  auto board = Pasteboard::withName("big", true);
  ASSERT_TRUE(board);
  ASSERT_TRUE((*board)->setData("content", big));
  script("read big\n");
  runPartner();
  EXPECT_NE(partnerLog().find("item 0 content " + fnv(big) + "\n"), std::string::npos) << partnerLog();

  const std::string huge(16 * 1024 * 1024, 'z');
  ASSERT_TRUE((*board)->setData("content", huge));
  EXPECT_EQ((*board)->dataForType("content"), huge);
}

// A read takes only what it asks for from the file and steps over the rest, however far the data
// it passes reaches beyond what it reads at a time: the text after a big item is read whole.
TEST_F(PasteboardTest, AReadStepsOverTheDataItDoesNotAskFor) {
  const std::string big(300 * 1024, 'c');
  auto board = Pasteboard::withName("mixed", true);
  ASSERT_TRUE(board);
  ASSERT_TRUE((*board)->setItems({{{"content", big}, {"public.png", "png"}}, {{"public.utf8-plain-text", "after"}}}));
  EXPECT_EQ((*board)->string(), "after");
  EXPECT_EQ((*board)->strings(), std::vector<std::string>{"after"});
  EXPECT_EQ((*board)->dataForType("public.png"), "png");
  const auto items = (*board)->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("content"), big);
  EXPECT_EQ(items[1].at("public.utf8-plain-text"), "after");
}

TEST_F(PasteboardTest, AWriteRacingAReadIsSeenWholeOrNotAtAll) {
  // The partner replaces the board's item forty times, alternating two 256 KB values; every read
  // meanwhile sees one of them whole (or the empty board between a clear and a write).
  const std::string a(256 * 1024, 'a'), b(256 * 1024, 'b');
  std::string steps;
  for (int i = 0; i < 20; ++i)
    steps += "clear race\nwrite race content=" + a + "\nclear race\nwrite race content=" + b + "\n";
  script(steps);
  auto board = Pasteboard::withName("race", true);
  ASSERT_TRUE(board);
  testsupport::ChildProcess partner(
      {buildProgram("standins/lumora-partner-app").string(), "--scheme", "pb", "pb://go"});
  ASSERT_TRUE(partner.started());
  int reads = 0, torn = 0;
  while (partner.running() && reads < 100000) {
    for (const auto& item : (*board)->items()) {
      const std::string& v = item.at("content");
      if (v != a && v != b) ++torn;
    }
    ++reads;
  }
  ASSERT_EQ(partner.waitForExit(), 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ((*board)->dataForType("content"), b);
}

TEST_F(PasteboardTest, ADamagedBoardReadsAsEmptyAndTakesTheNextWrite) {
  auto board = Pasteboard::withName("damaged", true);
  ASSERT_TRUE(board);
  ASSERT_TRUE((*board)->setString("good"));
  const auto file = shared() / "damaged.board";
  const std::string whole = *kit::files::readAll(file);
  for (const std::string& damage : {std::string("garbage"), whole.substr(0, whole.size() - 3),
                                    whole.substr(0, 8) + std::string(8, '\xff') + whole.substr(16), std::string()}) {
    ASSERT_TRUE(kit::files::writeAtomically(file, damage));
    EXPECT_TRUE((*board)->items().empty()) << damage.size();
    EXPECT_FALSE((*board)->string());
  }
  ASSERT_TRUE((*board)->setString("again"));
  EXPECT_EQ((*board)->string(), "again");
}

TEST_F(PasteboardTest, NamesArePlain) {
  for (const std::string& bad :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("../up"),
        std::string("a\0b", 3), std::string(".hidden"), std::string(256, 'n')}) {
    auto board = Pasteboard::withName(bad, true);
    ASSERT_FALSE(board) << bad;
    EXPECT_EQ(board.error().code, kit::ErrorCode::InvalidArgument);
    EXPECT_FALSE(Pasteboard::remove(bad));
  }
  EXPECT_TRUE(Pasteboard::withName(std::string(255, 'n'), true));
  EXPECT_TRUE(Pasteboard::withName("wechat_sdk_infomation", true));
}

TEST_F(PasteboardTest, OpenOnlyIfPresentUniqueNamesAndRemoval) {
  auto missing = Pasteboard::withName("absent", false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, kit::ErrorCode::NotFound);
  EXPECT_FALSE(Pasteboard::exists("absent"));

  auto first = Pasteboard::withUniqueName();
  auto second = Pasteboard::withUniqueName();
  ASSERT_TRUE(first && second);
  EXPECT_NE((*first)->name(), (*second)->name());
  EXPECT_TRUE(Pasteboard::exists((*first)->name()));
  ASSERT_TRUE((*first)->setData("qzappDataType", "x"));
  ASSERT_TRUE(Pasteboard::remove((*first)->name()));
  EXPECT_FALSE(Pasteboard::exists((*first)->name()));
  EXPECT_TRUE((*first)->items().empty());
  EXPECT_TRUE(Pasteboard::remove("never-made"));
}

TEST_F(PasteboardTest, SharedFolderIsTheUsersAlone) {
  EXPECT_EQ(std::filesystem::status(shared()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  ASSERT_TRUE(Pasteboard::withName("p", true));
  EXPECT_EQ(std::filesystem::status(shared() / "p.board").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Another program keeps a board's lock (a second open of the lock file here: flock() belongs to the
// open description): a write gives up within its bound and says so, a read sees the board as it stands.
TEST_F(PasteboardTest, ABoardLockKeptByAnotherProgramFailsAWriteAndLetsAReadThrough) {
  auto board = Pasteboard::withName("kept", true);
  ASSERT_TRUE(board);
  ASSERT_TRUE((*board)->setString("written before"));
  auto kept = kit::FileDescriptor::lock(shared() / "kept.lock", LOCK_EX, std::chrono::milliseconds(0));
  ASSERT_TRUE(kept);
  auto written = (*board)->setString("held up");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, kit::ErrorCode::Timeout);
  EXPECT_EQ((*board)->string(), "written before");
}

class UrlSchemesTest : public testsupport::KitTest {};

TEST_F(UrlSchemesTest, ThePartnerInstallsAndUninstallsItsScheme) {
  const std::string partner = buildProgram("standins/lumora-partner-app").string();
  EXPECT_FALSE(kit::UrlSchemes::handlerFor("partnerx://go"));
  ASSERT_EQ(runProgram({partner, "install", "PartnerX"}), 0);
  auto handler = kit::UrlSchemes::handlerFor("PARTNERX://go");
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->at(1), "--scheme");
  ASSERT_EQ(runProgram({partner, "uninstall", "partnerx"}), 0);
  EXPECT_FALSE(kit::UrlSchemes::handlerFor("partnerx://go"));
}

// Programs registering at the same moment each read the registry, add their scheme and write it
// back: the lock makes them take turns, so no registration is lost.
TEST_F(UrlSchemesTest, ProgramsRegisteringAtOnceAllEndUpRegistered) {
  const std::string partner = buildProgram("standins/lumora-partner-app").string();
  constexpr int kPrograms = 8;
  std::vector<std::unique_ptr<testsupport::ChildProcess>> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.push_back(std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{partner, "install", "together" + std::to_string(i)}));
    ASSERT_TRUE(programs.back()->started());
  }
  for (auto& program : programs) EXPECT_EQ(program->waitForExit(), 0);
  for (int i = 0; i < kPrograms; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(kit::UrlSchemes::handlerFor("together" + std::to_string(i) + "://go"));
  }
}

// A lock that cannot be taken (its file is a folder here): a registration fails and says why, and
// the registry is left as it was, since another program's change could otherwise be lost.
TEST_F(UrlSchemesTest, ARegistrationThatCannotTakeTheLockFailsAndSaysSo) {
  ASSERT_TRUE(kit::UrlSchemes::registerHandler("before", {"/bin/true"}));
  const auto registry = *kit::SharedFolder::path() / "url-schemes.json";
  const auto before = kit::files::readAll(registry);
  ASSERT_TRUE(before);
  const auto lock = *kit::SharedFolder::path() / "url-schemes.lock";
  ASSERT_TRUE(kit::files::remove(lock));
  ASSERT_TRUE(kit::files::createDirectories(lock));

  auto registered = kit::UrlSchemes::registerHandler("after", {"/bin/true"});
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().code, kit::ErrorCode::Io);
  EXPECT_NE(registered.error().message.find("url-schemes.lock"), std::string::npos) << registered.error().message;
  EXPECT_FALSE(kit::UrlSchemes::unregisterHandler("before"));
  EXPECT_EQ(kit::files::readAll(registry).value_or(""), *before);
  const std::string partner = buildProgram("standins/lumora-partner-app").string();
  EXPECT_EQ(runProgram({partner, "install", "after"}), 1);
  EXPECT_EQ(kit::files::readAll(registry).value_or(""), *before);
}

// Another program keeps the registry's lock (a second open of the lock file here: flock() belongs
// to the open description): a change gives up within its bound, names the lock and leaves the
// registry as it was, in this program and in the partner app's commands; lookups still answer.
TEST_F(UrlSchemesTest, ALockKeptByAnotherProgramBoundsEveryChange) {
  ASSERT_TRUE(kit::UrlSchemes::registerHandler("before", {"/bin/true"}));
  const auto registry = *kit::SharedFolder::path() / "url-schemes.json";
  const auto before = kit::files::readAll(registry);
  ASSERT_TRUE(before);
  auto kept =
      kit::FileDescriptor::lock(*kit::SharedFolder::path() / "url-schemes.lock", LOCK_EX, std::chrono::milliseconds(0));
  ASSERT_TRUE(kept);
  const std::string held = "url-schemes.lock is held by another program";

  auto registered = kit::UrlSchemes::registerHandler("after", {"/bin/true"});
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().code, kit::ErrorCode::Timeout);
  EXPECT_NE(registered.error().message.find(held), std::string::npos) << registered.error().message;
  const std::string partner = buildProgram("standins/lumora-partner-app").string();
  for (const char* command : {"install", "uninstall"}) {
    SCOPED_TRACE(command);
    // `timeout` only keeps a fault from hanging the test: 124 would say the command never ended.
    const auto run =
        testsupport::runCommandCapturing("/usr/bin/timeout 60 '" + partner + "' " + command + " before 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("lumora-partner-app: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(held), std::string::npos) << run.output;
  }
  EXPECT_EQ(kit::files::readAll(registry).value_or(""), *before);
  EXPECT_TRUE(kit::UrlSchemes::handlerFor("before://x")) << "a lookup must read the registry as it stands";

  kept->reset();
  EXPECT_TRUE(kit::UrlSchemes::registerHandler("after", {"/bin/true"}));
}

TEST_F(UrlSchemesTest, AUrlIsOneArgumentNeverAShellLine) {
  const std::string partner = buildProgram("standins/lumora-partner-app").string();
  ASSERT_EQ(runProgram({partner, "install", "shelltest"}), 0);
  const auto marker = home().path() / "pwned";
  const std::string url = "shelltest://x;touch " + marker.string() + " $(touch " + marker.string() + ")";
  auto pid = kit::UrlSchemes::launch(url);
  ASSERT_TRUE(pid);
  const auto log = *kit::SharedFolder::path() / "partner-shelltest.log";
  ASSERT_TRUE(
      testsupport::spinUntil([&] { return kit::files::readAll(log).value_or("").find("done") != std::string::npos; }));
  EXPECT_EQ(kit::files::readAll(log).value_or(""), "url " + url + "\ndone\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(UrlSchemesTest, BadSchemesAndHandlersAreRefused) {
  EXPECT_FALSE(kit::UrlSchemes::registerHandler("1abc", {"/bin/true"}));
  EXPECT_FALSE(kit::UrlSchemes::registerHandler("a b", {"/bin/true"}));
  EXPECT_FALSE(kit::UrlSchemes::registerHandler("ok", {}));
  EXPECT_FALSE(kit::UrlSchemes::registerHandler("ok", {"relative/prog"}));
  EXPECT_EQ(kit::UrlSchemes::schemeOf("no scheme here"), "");
  EXPECT_FALSE(kit::UrlSchemes::launch("unknown://x"));
  // A damaged registry reads as empty and is replaced by the next registration.
  ASSERT_TRUE(kit::files::writeAtomically(*kit::SharedFolder::path() / "url-schemes.json", "{not json"));
  EXPECT_FALSE(kit::UrlSchemes::handlerFor("ok://x"));
  ASSERT_TRUE(kit::UrlSchemes::registerHandler("ok", {"/bin/true"}));
  EXPECT_TRUE(kit::UrlSchemes::handlerFor("ok://x"));
}

}  // namespace
