// A program that makes HTTP requests maps libcurl (and the libraries behind it) only once its first
// request starts: the HTTP module is loaded then, away from the main thread (after the application's
// launch, when the request came during one), and the request is answered as any other.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kit/HttpRequest.h"
#include "kit/Launching.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(library) != std::string::npos;
}

// First in this program (its file is listed first).
class HttpRequestLoadingTest : public testsupport::KitTest {};

TEST_F(HttpRequestLoadingTest, CurlIsMappedWithTheFirstRequestOnceTheLaunchIsOver) {
    if (mapped("liblumora_http")) GTEST_SKIP() << "an earlier test of this run made a request";
    EXPECT_FALSE(mapped("libcurl")) << "the program links libcurl";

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
        EXPECT_FALSE(mapped("liblumora_http")) << "the module was loaded during the launch";
        EXPECT_FALSE(finished || failed);
    }
    ASSERT_TRUE(testsupport::spinUntil([&] { return finished || failed; }));
    ASSERT_TRUE(finished) << request->error()->describe();
    EXPECT_EQ(request->responseStatusCode(), 200);
    EXPECT_TRUE(mapped("liblumora_http"));
    EXPECT_TRUE(mapped("libcurl"));
}

}  // namespace
