// The modules loaded on first use (kit/modules/Modules.h): a program maps none of a module's
// libraries at start and maps them once it first needs them. Each module's row runs in a process of
// its own (a death test's child, started afresh), so no row sees what another row or test loaded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/AudioOutputQueue.h"
#include "kit/CookieStore.h"
#include "kit/HttpRequest.h"
#include "kit/Launching.h"
#include "kit/LifeGuard.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/WebView.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"

namespace {

bool mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(library) != std::string::npos;
}

// Each first use gives what went wrong, "" when nothing did.
using FirstUse = std::string (*)();

// A request started during the application's launch loads the module only once the launch is over,
// away from the main thread, and is then answered as any other.
std::string makeTheFirstRequest() {
  testsupport::RecipeStandin standin;
  kit::LifeGuard guard;
  auto request = kit::HttpRequest::create(standin.url("API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10"));
  bool finished = false;
  bool failed = false;
  request->onFinished = [&](kit::HttpRequest&) { finished = true; };
  request->onFailed = [&](kit::HttpRequest&) { failed = true; };
  {
    const kit::LaunchUnderWay launching;
    request->start(guard);
    // That the load waits can only show over a while: the main loop turns meanwhile.
    testsupport::spinFor(std::chrono::milliseconds(300));
    if (mapped("liblumora_http")) return "the module was loaded during the launch";
    if (finished || failed) return "the request ended during the launch";
  }
  if (!testsupport::spinUntil([&] { return finished || failed; })) return "the request never ended";
  if (!finished) return "the request failed: " + request->error()->describe();
  if (request->responseStatusCode() != 200) return "status " + std::to_string(request->responseStatusCode());
  return "";
}

// A synchronous request on the main thread during the launch loads the module there and is answered
// before the launch ends, though a request started before it has a loader thread waiting for that
// end; the waiting request goes too, the module being loaded.
std::string makeTheFirstRequestSynchronouslyDuringTheLaunch() {
  testsupport::RecipeStandin standin;
  kit::LifeGuard guard;
  const std::string url = standin.url("API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10");
  auto waiting = kit::HttpRequest::create(url);
  bool waitingEnded = false;
  waiting->onFinished = [&](kit::HttpRequest&) { waitingEnded = true; };
  waiting->onFailed = [&](kit::HttpRequest&) { waitingEnded = true; };
  const kit::LaunchUnderWay launching;
  waiting->start(guard);
  auto synchronous = kit::HttpRequest::create(url);
  // A wait for the launch's end gives up at the deadline and a grace, and fails as timed out.
  synchronous->setDeadline(std::chrono::seconds(10));
  const kit::Result<kit::HttpResponse> reply = synchronous->startSynchronous();
  if (!reply) return "the synchronous request failed: " + reply.error().describe();
  if (reply->status != 200) return "the synchronous request got status " + std::to_string(reply->status);
  if (!testsupport::spinUntil([&] { return waitingEnded; })) return "the waiting request never ended";
  if (waiting->error()) return "the waiting request failed: " + waiting->error()->describe();
  return "";
}

// Whether a device plays matters not (a test machine may have none): asking loads the module.
std::string playTheFirstSound() {
  kit::AudioOutputQueue queue(16000);
  (void)queue.start();
  queue.stop(true);
  return "";
}

// Listing the web views' cookies needs no engine while none runs; the first web view starts it.
std::string makeTheFirstWebView() {
  if (!kit::CookieStore::allCookies().empty()) return "a fresh program has web cookies";
  if (mapped("libQt6WebEngineCore")) return "listing cookies started the engine";
  auto web = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
  return "";
}

struct ModuleRow {
  const char* name;
  // The module and the largest library behind it.
  std::vector<std::string> libraries;
  FirstUse firstUse;
};

void PrintTo(const ModuleRow& row, std::ostream* out) { *out << row.name; }

// In the child: what is wrong, on standard error, and the exit status says whether anything was.
[[noreturn]] void checkFirstUse(const ModuleRow& row) {
  std::string wrong;
  for (const std::string& library : row.libraries)
    if (mapped(library)) wrong += library + " was mapped before first use; ";
  if (const std::string used = row.firstUse(); !used.empty()) wrong += used + "; ";
  for (const std::string& library : row.libraries)
    if (!mapped(library)) wrong += library + " was not mapped after first use; ";
  std::fputs(wrong.c_str(), stderr);
  std::fflush(stderr);
  // No exit handlers: how a module ends with the process is no part of this check, and the other
  // tests of each module run that end.
  ::_exit(wrong.empty() ? 0 : 1);
}

class ModuleLoadingTest : public uitest::UiTest, public ::testing::WithParamInterface<ModuleRow> {};

TEST_P(ModuleLoadingTest, ItsLibrariesAreMappedFromItsFirstUseOnly) {
  // Afresh: the child runs this test alone, in a program that has loaded nothing yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(checkFirstUse(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleLoadingTest,
    ::testing::Values(ModuleRow{"http", {"liblumora_http", "libcurl"}, makeTheFirstRequest},
                      ModuleRow{"httpSynchronousOnTheMainThread",
                                {"liblumora_http", "libcurl"},
                                makeTheFirstRequestSynchronouslyDuringTheLaunch},
                      ModuleRow{"audio", {"liblumora_audio", "libQt6Multimedia"}, playTheFirstSound},
                      ModuleRow{"webEngine", {"liblumora_webengine", "libQt6WebEngineCore"}, makeTheFirstWebView}),
    [](const ::testing::TestParamInfo<ModuleRow>& row) { return std::string(row.param.name); });

}  // namespace
