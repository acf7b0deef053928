// lumora: the recipe app. Usage: lumora [--tablet] [--tall] [URL]
//   --tablet   the tablet layout (1024 x 768, landscape)
//   --tall     the tall phone screen (320 x 568)
//   URL        handed to the app already running for this home, else opened at launch

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "app/AppPackage.h"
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

// What needs no window system is done before Qt starts, so that it works without a display:
// --help and --version print and stop, and `lumora URL` while the app runs hands the URL to it
// (starting a window system costs a second or more). Returns the exit code, or nothing when this
// program is to become the app, or when its command line holds options only Qt reads (they are taken
// out of it once Qt has started, and the line is read again then).
std::optional<int> answerBeforeQt(int argc, char** argv) {
    const auto options = kit::Application::parseArguments(std::vector<std::string>(argv, argv + argc));
    if (!options) return std::nullopt;
    if (const auto code = answerHelpOrVersion(*options)) return *code;
    if (options->url.empty()) return std::nullopt;
    const auto handed = kit::UrlHandover::send(options->url);
    if (handed) return 0;
    if (handed.error().code == kit::ErrorCode::NotFound) return std::nullopt;
    std::fprintf(stderr, "lumora: %s\n", handed.error().message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = answerBeforeQt(argc, argv)) return *code;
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
    if (!options->url.empty()) {
        // An app already running for this home takes the URL; this program then ends at once.
        auto handed = kit::UrlHandover::send(options->url);
        if (handed) return 0;
        if (handed.error().code != kit::ErrorCode::NotFound) {
            std::fprintf(stderr, "lumora: %s\n", handed.error().message.c_str());
            return 1;
        }
    }
    application.setOptions(*options);
    // This program takes the URLs of the schemes the app package declares.
    std::error_code ec;
    if (auto self = std::filesystem::read_symlink("/proc/self/exe", ec); !ec) app::registerUrlSchemes(self);
    return application.run(std::make_shared<app::AppDelegate>());
}
