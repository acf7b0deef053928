#pragma once
// The cookies of the kit's web views, listed, set and deleted per URL. The cookies live in one
// storage per process: the built-in one in memory until the web views install theirs (the web
// engine's cookie store) with installBackend, after which every call here reads and changes that.
// Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "kit/Value.h"

namespace kit {

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // a leading "." also matches the domain's sub-hosts
  std::string path = "/";
  std::optional<Date> expires;  // none: a session cookie
  bool secure = false;
  bool httpOnly = false;
  bool operator==(const Cookie&) const = default;
};

class CookieStore {
 public:
  // Where the cookies are kept.
  class Backend {
   public:
    virtual ~Backend() = default;
    virtual std::vector<Cookie> allCookies() const = 0;
    // Replaces a cookie of the same name, domain and path.
    virtual void setCookie(const Cookie& cookie) = 0;
    virtual void deleteCookie(const Cookie& cookie) = 0;
  };

  // The cookies a request to this URL would carry: domain, path and "secure" match.
  static std::vector<Cookie> cookiesForUrl(const std::string& url);
  // An empty domain becomes the URL's host.
  static void setCookie(const std::string& url, Cookie cookie);
  // Deletes every cookie cookiesForUrl(url) lists.
  static void deleteCookiesForUrl(const std::string& url);
  // Every cookie stored.
  static std::vector<Cookie> allCookies();

  // nullptr goes back to the built-in storage. The caller keeps the backend alive.
  static void installBackend(Backend* backend);
};

}  // namespace kit
