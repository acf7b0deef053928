// lumora-standin: the local stand-ins for the services Lumora talks to, in one program.
//   lumora-standin --port N --wwan-port M [--data DIR] [--speech-port S] [--renren-port R] [--tencent-port T]
//                  [--sina-port W] [--qq-port Q]
// --port and --wwan-port serve the recipe service (the hosts used on Wi-Fi and on mobile data);
// 0 picks a free port. Each served port is announced as "listening on http://127.0.0.1:PORT".
// Further stand-ins join with flags of their own (see Options below). Runs until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "qq-connect/QQConnectService.h"
#include "recipe/Community.h"
#include "recipe/RecipeService.h"
#include "renren/RenrenService.h"
#include "sina/SinaService.h"
#include "speech/SpeechAccounts.h"
#include "speech/SpeechAdverts.h"
#include "speech/SpeechRecognition.h"
#include "speech/SpeechSynthesis.h"
#include "speech/SpeechService.h"
#include "tencent/TencentService.h"

namespace {

// What the command line asked for. A port is optional because 0 is a valid request: an unset port
// means its service isn't created at all.
struct Options {
  std::optional<int> recipeWifiPort;
  std::optional<int> recipeWwanPort;
  std::filesystem::path dataDir = standins::recipe::defaultDataDir();
  std::optional<int> speechPort;
  std::optional<int> renrenPort;
  // The pay secret and password are passed on only if given, and only when --renren-port is given
  // too.
  std::optional<std::string> renrenPaySecret;
  std::optional<std::string> renrenPayPassword;
  std::optional<int> tencentPort;
  std::optional<int> sinaPort;
  std::optional<int> qqPort;
};

// Goes to stdout when asked for with --help, and to stderr after a wrong command line. The
// arguments after each format string must stay in the order of its placeholders.
void usage(FILE* out) {
  std::fprintf(out,
               "usage: lumora-standin --port N --wwan-port M [--data DIR] [--speech-port S] [--renren-port R]\n"
               "                      [--tencent-port T] [--sina-port W] [--qq-port Q]\n"
               "  --port N        recipe service, the host used on Wi-Fi (0: any free port)\n"
               "  --wwan-port M   recipe service, the host used on mobile data (0: any free port)\n"
               "  --data DIR      sample data folder (pictures in DIR/pics)\n"
               "                  community sample account %s / %s (VANU id %s)\n"
               "  --speech-port S speech service (0: any free port)\n"
               "  --renren-port R every Renren host, plain HTTP (0: any free port)\n"
               "  --qq-port Q     the QQ Connect hosts: Open API echo, statistics (0: any free port)\n"
               "  --renren-pay-secret S, --renren-pay-password P  the app's Renren pay secret and password\n"
               "                  Renren API key %s; sample accounts:\n",
               standins::recipe::kSampleName, standins::recipe::kSamplePassword, standins::recipe::kSampleVanuId,
               standins::renren::kDefaultApiKey);
  for (const auto& account : standins::renren::sampleAccounts())
    std::fprintf(out, "                    %s / %s (user %lld)\n", account.userName.c_str(), account.password.c_str(),
                 account.uid);
  std::fprintf(out,
               "  --tencent-port T the Tencent Weibo open platform, plain HTTP (0: any free port)\n"
               "                  app key %s; sample account %s / %s\n",
               standins::tencent::kDefaultAppKey, standins::tencent::kAccount, standins::tencent::kPassword);
  std::fprintf(out,
               "  --sina-port W   the Sina Weibo open platform's /2/, plain HTTP (0: any free port)\n"
               "                  app key %s; test account %s / %s\n",
               standins::sina::kDefaultAppKey, standins::sina::kTestAccount, standins::sina::kTestPassword);
}

// Accepts a whole decimal number from 0 to 65535 and leaves `port` untouched otherwise. An empty
// text fails on `!*text`, "80x" on `*end`, which points at the x. A number too large for a long is
// clamped by strtol to the largest long, so the range test refuses it as well.
bool parsePort(const char* text, int& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// Returns nothing (after printing why) when the command line is wrong.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // Tested before the check for a value, since help is the one flag that takes none. It ends the
    // program here, whatever follows on the command line.
    if (flag == "--help" || flag == "-h") {
      usage(stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "lumora-standin: %s needs a value\n", flag.c_str());
      return std::nullopt;
    }
    // Steps over the value, so the loop's own increment reaches the next flag. The value is taken
    // as it stands, even if it looks like a flag: "--data --port" sets the folder to "--port". A
    // repeated flag overwrites its earlier value.
    const char* value = argv[++i];
    int port = 0;
    // The port is parsed as part of the condition, so a bad number falls through the whole chain:
    // "--port 70000" matches no later flag and ends in the "bad option" branch. A new port flag
    // should keep this form to get the same message.
    if (flag == "--port" && parsePort(value, port)) {
      options.recipeWifiPort = port;
    } else if (flag == "--wwan-port" && parsePort(value, port)) {
      options.recipeWwanPort = port;
    } else if (flag == "--speech-port" && parsePort(value, port)) {
      options.speechPort = port;
    } else if (flag == "--renren-port" && parsePort(value, port)) {
      options.renrenPort = port;
    } else if (flag == "--renren-pay-secret") {
      options.renrenPaySecret = value;
    } else if (flag == "--renren-pay-password") {
      options.renrenPayPassword = value;
    } else if (flag == "--tencent-port" && parsePort(value, port)) {
      options.tencentPort = port;
    } else if (flag == "--sina-port" && parsePort(value, port)) {
      options.sinaPort = port;
    } else if (flag == "--qq-port" && parsePort(value, port)) {
      options.qqPort = port;
    } else if (flag == "--data") {
      options.dataDir = value;
    } else {
      std::fprintf(stderr, "lumora-standin: bad option %s %s\n", flag.c_str(), value);
      return std::nullopt;
    }
  }
  // main() tests only the Wi-Fi port and then dereferences both, so one without the other has to
  // be refused here.
  if (options.recipeWifiPort.has_value() != options.recipeWwanPort.has_value()) {
    std::fprintf(stderr, "lumora-standin: --port and --wwan-port go together\n");
    return std::nullopt;
  }
  // The mobile data port needs no test of its own, as the check above made sure it is set exactly
  // when the Wi-Fi port is. A new service must be added to this condition, or it can't be served
  // alone.
  if (!options.recipeWifiPort && !options.speechPort && !options.renrenPort && !options.tencentPort &&
      !options.sinaPort && !options.qqPort) {
    std::fprintf(stderr, "lumora-standin: no service to serve\n");
    return std::nullopt;
  }
  return options;
}

void announce(int port) {
  std::printf("listening on http://127.0.0.1:%d\n", port);
  // stdout is fully buffered when it goes to a pipe or file; without the flush, a program waiting
  // for this line might not see it until exit.
  std::fflush(stdout);
}

}  // namespace

// Starts the requested services one after another, waits for a stop signal, then stops them. The
// exit status is 0 after a signal, 1 when a service can't start and 2 for a wrong command line.
int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) {
    usage(stderr);
    return 2;
  }

  // Block the stop signals before any server thread starts, then wait for one here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, so neither signal can end the process through its default
  // action on a server thread. One that arrives during start-up stays pending until sigwait()
  // below collects it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<standins::recipe::RecipeService> recipe;
  if (options->recipeWifiPort) {
    // Only a warning: the service is started without the pictures folder too.
    if (!std::filesystem::is_directory(options->dataDir / "pics"))
      std::fprintf(stderr, "lumora-standin: warning: no pictures in %s/pics\n", options->dataDir.c_str());
    recipe = std::make_unique<standins::recipe::RecipeService>(options->dataDir);
    // A failed start returns at once, here and for the services below. The stop() calls at the end
    // are then skipped, and services already started are destroyed with their unique_ptr.
    if (!recipe->start(*options->recipeWifiPort, *options->recipeWwanPort)) {
      std::fprintf(stderr, "lumora-standin: cannot listen on the recipe ports %d and %d\n", *options->recipeWifiPort,
                   *options->recipeWwanPort);
      return 1;
    }
    // The ports are asked of the service after start(), because the option may have been 0.
    announce(recipe->wifiPort());
    announce(recipe->wwanPort());
  }

  // Declared outside the `if` so that they live until main() returns. The four helpers are built
  // on *speech and declared after it; locals are destroyed in reverse order, so they go before the
  // service they refer to.
  std::unique_ptr<standins::speech::SpeechService> speech;
  std::unique_ptr<standins::speech::SpeechAccounts> speechAccounts;        // anonymous logins and user data
  std::unique_ptr<standins::speech::SpeechRecognition> speechRecognition;  // the build's sample clips
  std::unique_ptr<standins::speech::SpeechAdverts> speechAdverts;          // the advert download
  std::unique_ptr<standins::speech::SpeechSynthesis> speechSynthesis;
  if (options->speechPort) {
    speech = std::make_unique<standins::speech::SpeechService>();
    speechAccounts = std::make_unique<standins::speech::SpeechAccounts>(*speech);
    speechRecognition = std::make_unique<standins::speech::SpeechRecognition>(*speech, LUMORA_SPEECH_CLIPS_DIR);
    speechAdverts = std::make_unique<standins::speech::SpeechAdverts>(*speech);
    speechSynthesis = std::make_unique<standins::speech::SpeechSynthesis>(*speech);
    // The helpers are created before start(), so they exist before the first client can connect.
    // Failure is a negative result here, not false as with the other services.
    if (speech->start(*options->speechPort) < 0) {
      std::fprintf(stderr, "lumora-standin: cannot listen on the speech port %d\n", *options->speechPort);
      return 1;
    }
    announce(speech->port());
  }

  std::unique_ptr<standins::renren::RenrenService> renren;
  if (options->renrenPort) {
    renren = std::make_unique<standins::renren::RenrenService>();
    // Set before start(), so that the first request already meets the given values.
    if (options->renrenPaySecret) renren->setPaySecret(*options->renrenPaySecret);
    if (options->renrenPayPassword) renren->setPayPassword(*options->renrenPayPassword);
    if (!renren->start(*options->renrenPort)) {
      std::fprintf(stderr, "lumora-standin: cannot listen on the Renren port %d\n", *options->renrenPort);
      return 1;
    }
    announce(renren->port());
  }

  std::unique_ptr<standins::tencent::TencentService> tencent;
  if (options->tencentPort) {
    tencent = std::make_unique<standins::tencent::TencentService>();
    if (!tencent->start(*options->tencentPort)) {
      std::fprintf(stderr, "lumora-standin: cannot listen on the Tencent Weibo port %d\n", *options->tencentPort);
      return 1;
    }
    announce(tencent->port());
  }
  std::unique_ptr<standins::sina::SinaService> sina;
  if (options->sinaPort) {
    sina = std::make_unique<standins::sina::SinaService>();
    if (!sina->start(*options->sinaPort)) {
      std::fprintf(stderr, "lumora-standin: cannot listen on the Sina Weibo port %d\n", *options->sinaPort);
      return 1;
    }
    announce(sina->port());
  }
  std::unique_ptr<standins::qqconnect::QQConnectService> qq;
  if (options->qqPort) {
    qq = std::make_unique<standins::qqconnect::QQConnectService>();
    if (!qq->start(*options->qqPort)) {
      std::fprintf(stderr, "lumora-standin: cannot listen on the QQ Connect port %d\n", *options->qqPort);
      return 1;
    }
    announce(qq->port());
  }

  int received = 0;
  // Blocks until SIGINT or SIGTERM is pending and consumes it. This relies on both being blocked
  // in this thread, as done at the top; which of them came makes no difference.
  sigwait(&stopSignals, &received);
  // Pointers of services that weren't requested are still null, hence the tests. The speech
  // helpers still exist while speech->stop() runs, as they are destroyed only on return.
  if (tencent) tencent->stop();
  if (sina) sina->stop();
  if (qq) qq->stop();
  if (renren) renren->stop();
  if (speech) speech->stop();
  if (recipe) recipe->stop();
  return 0;
}
