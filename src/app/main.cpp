// lumora: the recipe app. Usage: lumora [--tablet] [--tall] [URL]
//   --tablet   the tablet layout (1024 x 768, landscape)
//   --tall     the tall phone screen (320 x 568)
//   URL        opened at launch, as when another app hands one over

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "kit/ui/Application.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: lumora [--tablet] [--tall] [URL]\n"
                 "  --tablet    tablet layout (1024 x 768, landscape)\n"
                 "  --tall      tall phone screen (320 x 568)\n"
                 "  --version   print the version and stop\n"
                 "  URL         a URL handed to the app at launch\n");
}

}  // namespace

int main(int argc, char** argv) {
    kit::Application application(argc, argv);
    // Qt has taken its own options out of argv by now.
    const std::vector<std::string> args(argv, argv + argc);
    auto options = kit::Application::parseArguments(args);
    if (!options) {
        std::fprintf(stderr, "lumora: %s\n", options.error().message.c_str());
        usage(stderr);
        return 2;
    }
    if (options->help) {
        usage(stdout);
        return 0;
    }
    if (options->version) {
        std::printf("lumora %s\n", app::bundleVersion().c_str());
        return 0;
    }
    application.setOptions(*options);
    return application.run(std::make_shared<app::AppDelegate>());
}
