// lumora: the recipe app. Usage: lumora [--tablet] [--tall] [URL]
//   --tablet   the tablet layout (1024 x 768, landscape)
//   --tall     the tall phone screen (320 x 568)
//   URL        handed to the app already running for this home, else opened at launch
// One copy runs per home: a second launch hands its URL (or, without one, just the request to come
// to the front) to the running copy, says so and ends.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "app/AppPackage.h"
#include "kit/HomeLock.h"
#include "kit/UrlHandover.h"
#include "kit/ui/Application.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: lumora [--tablet] [--tall] [URL]\n"
               "  --tablet    tablet layout (1024 x 768, landscape)\n"
               "  --tall      tall phone screen (320 x 568)\n"
               "  --help      print this and stop\n"
               "  --version   print the version and stop\n"
               "  URL         a URL handed to the app at launch\n");
}

// --help and --version: printed, and the program ends with this code.
template <typename Options>
std::optional<int> answerHelpOrVersion(const Options& options) {
  if (options.help) {
    usage(stdout);
    return 0;
  }
  if (options.version) {
    std::printf("lumora %s\n", app::bundleVersion().c_str());
    return 0;
  }
  return std::nullopt;
}

// How long a second launch waits for a copy that holds the home but does not take hand-overs yet
// (it is still starting: it listens once its launch has ended).
constexpr std::chrono::seconds kStartingCopyWait{30};

// Held by the copy that runs for this home, until the program ends.
std::unique_ptr<kit::HomeLock>& homeLock() {
  static std::unique_ptr<kit::HomeLock> lock;
  return lock;
}

// Whether a hand-over failed before any copy could be asked (no shared folder could be had here):
// no copy is known to run, so the launch goes on to take the home. Every other failure but "no copy
// listens" is an answer from a copy that runs (or a URL it could never take).
bool handOverUntried(const kit::Error& error) {
  return error.code == kit::ErrorCode::Io || error.code == kit::ErrorCode::Unsupported;
}

// One copy per home: two copies would each write the whole user-defaults file from their own stale
// copy and undo each other's settings. Hands `url` (empty: come to the front) to the copy running
// for this home, or takes the home for this program. Returns the exit code when this program is
// done (handed over, or failed to), nothing when it is to become the app.
std::optional<int> handOverOrTakeTheHome(const std::string& url) {
  const auto giveUp = std::chrono::steady_clock::now() + kStartingCopyWait;
  for (;;) {
    // An app listens (the copy running here, or a test playing the app): it takes the URL.
    const auto handed = kit::UrlHandover::send(url);
    if (handed) {
      std::printf(url.empty() ? "lumora: the copy already running for this home was brought to the front\n"
                              : "lumora: the URL was handed to the copy already running for this home\n");
      return 0;
    }
    const bool untried = handOverUntried(handed.error());
    // A copy that ends as it is asked closes without an answer: the launch waits for the home it
    // leaves, within the same wait.
    const bool unanswered = handed.error().code == kit::ErrorCode::Timeout;
    if (unanswered && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (handed.error().code != kit::ErrorCode::NotFound && !untried) {
      std::fprintf(stderr, "lumora: %s\n", handed.error().message.c_str());
      return 1;
    }
    auto lock = kit::HomeLock::tryTake();
    if (lock) {
      // Untried, the app runs without hand-overs: its listener says why, once.
      homeLock() = std::move(*lock);
      return std::nullopt;
    }
    if (lock.error().code != kit::ErrorCode::Other) {
      // A home where no lock can be made (a read-only folder): run as before, unguarded.
      std::fprintf(stderr, "lumora: %s\n", lock.error().message.c_str());
      return std::nullopt;
    }
    if (untried) {
      // A copy runs for this home, and no hand-over can reach it from here: waiting changes nothing.
      std::fprintf(stderr, "lumora: %s\n", handed.error().message.c_str());
      return 1;
    }
    if (std::chrono::steady_clock::now() >= giveUp) {
      std::fprintf(stderr, "lumora: another copy runs for this home but takes no hand-over\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// What the command line settled before Qt started: the exit code when the program is done, and
// whether the home was already settled (handed over or taken) for the program to become the app.
struct AnswerBeforeQt {
  std::optional<int> exitCode;
  bool homeSettled = false;
};

// What needs no window system is done before Qt starts, so that it works without a display:
// --help and --version print and stop, and a launch while a copy runs for this home hands over to
// it (starting a window system costs a second or more). A command line holding options only Qt
// reads settles nothing yet (they are taken out of it once Qt has started, and the line is read
// again then).
AnswerBeforeQt answerBeforeQt(int argc, char** argv) {
  const auto options = kit::Application::parseArguments(std::vector<std::string>(argv, argv + argc));
  if (!options) return {};
  if (const auto code = answerHelpOrVersion(*options)) return {.exitCode = code};
  const auto code = handOverOrTakeTheHome(options->url);
  return {.exitCode = code, .homeSettled = !code};
}

}  // namespace

int main(int argc, char** argv) {
  const AnswerBeforeQt beforeQt = answerBeforeQt(argc, argv);
  if (beforeQt.exitCode) return *beforeQt.exitCode;
  kit::Application application(argc, argv);
  // Qt has taken its own options out of argv by now.
  const std::vector<std::string> args(argv, argv + argc);
  auto options = kit::Application::parseArguments(args);
  if (!options) {
    std::fprintf(stderr, "lumora: %s\n", options.error().message.c_str());
    usage(stderr);
    return 2;
  }
  if (const auto code = answerHelpOrVersion(*options)) return *code;
  if (!beforeQt.homeSettled) {
    // Qt's own options kept the line from being read before Qt started.
    if (const auto code = handOverOrTakeTheHome(options->url)) return *code;
  }
  application.setOptions(*options);
  // This program takes the URLs of the schemes the app package declares.
  std::error_code ec;
  if (auto self = std::filesystem::read_symlink("/proc/self/exe", ec); !ec) app::registerUrlSchemes(self);
  return application.run(std::make_shared<app::AppDelegate>());
}
