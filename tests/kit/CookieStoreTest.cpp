// The web views' cookies per URL: which cookies a URL sees, and deleting them per URL.

#include <gtest/gtest.h>

#include "kit/CookieStore.h"

namespace {

// Checks which cookies a URL is given and what a delete by URL removes. The store is reached
// through static calls and outlives each test, so the teardown clears what a test left in it.
// Lookups go by host, path and scheme, while the port plays no part.
class CookieStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Deletion takes a URL, so one is rebuilt from each cookie: https for a secure one, the domain
    // without its leading dot, and the cookie's own path.
    for (const kit::Cookie& c : kit::CookieStore::allCookies())
      kit::CookieStore::deleteCookiesForUrl((c.secure ? "https://" : "http://") +
                                            (c.domain.starts_with('.') ? c.domain.substr(1) : c.domain) + c.path);
  }
};

TEST_F(CookieStoreTest, UrlsSeeTheirHostsPathsAndSchemes) {
  // With no domain given, the host comes from the URL. Its path does not: set at /a, the cookie is
  // seen at /.
  kit::CookieStore::setCookie("http://localhost:8080/a", {.name = "host"});
  kit::CookieStore::setCookie("http://x/", {.name = "domain", .domain = ".example.org"});
  kit::CookieStore::setCookie("http://x/", {.name = "path", .domain = "example.org", .path = "/dialog"});
  kit::CookieStore::setCookie("http://x/", {.name = "secure", .domain = "example.org", .secure = true});
  // Already expired, so it appears in none of the lists below.
  kit::CookieStore::setCookie("http://x/", {.name = "old", .domain = "example.org", .expires = kit::Date{1}});
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"http://localhost:9/", {"host"}},
      {"http://127.0.0.1:8080/", {}},
      {"http://example.org/", {"domain"}},
      {"http://www.example.org/", {"domain"}},
      {"http://badexample.org/", {}},
      {"http://example.org/dialog/feed?x=1", {"domain", "path"}},
      {"http://example.org/dialogue", {"domain"}},
      {"https://EXAMPLE.org/", {"domain", "secure"}},
      {"not a url", {}},
  };
  for (const auto& [url, names] : cases) {
    std::vector<std::string> seen;
    for (const kit::Cookie& c : kit::CookieStore::cookiesForUrl(url)) seen.push_back(c.name);
    // The expected names are written in alphabetical order, so the store's own order does not
    // matter.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, names) << url;
  }
}

TEST_F(CookieStoreTest, DeletingPerUrlLeavesOtherHostsAndReplacesSameSlot) {
  kit::CookieStore::setCookie("http://127.0.0.1:5/", {.name = "a", .value = "1"});
  // Same name, host and path as the line before, so the value is replaced and one cookie remains.
  kit::CookieStore::setCookie("http://127.0.0.1:5/", {.name = "a", .value = "2"});
  kit::CookieStore::setCookie("http://localhost:5/", {.name = "a", .value = "3"});
  ASSERT_EQ(kit::CookieStore::cookiesForUrl("http://127.0.0.1/").size(), 1u);
  EXPECT_EQ(kit::CookieStore::cookiesForUrl("http://127.0.0.1/")[0].value, "2");
  kit::CookieStore::deleteCookiesForUrl("http://127.0.0.1:5/");
  EXPECT_TRUE(kit::CookieStore::cookiesForUrl("http://127.0.0.1/").empty());
  EXPECT_EQ(kit::CookieStore::cookiesForUrl("http://localhost/").size(), 1u);
}

}  // namespace
