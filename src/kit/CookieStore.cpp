#include "kit/CookieStore.h"

#include <algorithm>
#include <cctype>

#include "kit/Clock.h"

namespace kit {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

struct UrlParts {
  std::string scheme, host, path;
};

// Scheme, host (without port or user) and path of an absolute URL; empty parts when it has none.
UrlParts splitUrl(const std::string& url) {
  UrlParts parts;
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return parts;
  parts.scheme = lower(url.substr(0, schemeEnd));
  const auto hostStart = schemeEnd + 3;
  const auto hostEnd = url.find_first_of("/?#", hostStart);
  std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.starts_with('[')) {
    parts.host = lower(authority.substr(0, authority.find(']') + 1));
  } else {
    parts.host = lower(authority.substr(0, authority.find(':')));
  }
  parts.path = "/";
  if (hostEnd != std::string::npos && url[hostEnd] == '/') {
    const auto pathEnd = url.find_first_of("?#", hostEnd);
    parts.path = url.substr(hostEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - hostEnd);
  }
  return parts;
}

bool domainMatches(const std::string& host, std::string domain) {
  domain = lower(domain);
  if (domain.starts_with('.')) {
    const std::string bare = domain.substr(1);
    return host == bare || (host.size() > domain.size() && host.ends_with(domain));
  }
  return host == domain;
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (cookiePath.empty() || cookiePath == "/") return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

bool sameSlot(const Cookie& a, const Cookie& b) {
  return a.name == b.name && lower(a.domain) == lower(b.domain) && a.path == b.path;
}

class MemoryBackend : public CookieStore::Backend {
 public:
  std::vector<Cookie> allCookies() const override { return cookies_; }
  void setCookie(const Cookie& cookie) override {
    std::erase_if(cookies_, [&](const Cookie& c) { return sameSlot(c, cookie); });
    cookies_.push_back(cookie);
  }
  void deleteCookie(const Cookie& cookie) override {
    std::erase_if(cookies_, [&](const Cookie& c) { return sameSlot(c, cookie); });
  }

 private:
  std::vector<Cookie> cookies_;
};

MemoryBackend& memoryBackend() {
  static MemoryBackend backend;
  return backend;
}

CookieStore::Backend*& installed() {
  static CookieStore::Backend* backend = nullptr;
  return backend;
}

CookieStore::Backend& backend() { return installed() ? *installed() : memoryBackend(); }

bool expired(const Cookie& cookie) { return cookie.expires && cookie.expires->secondsSince1970 <= secondsSince1970(); }

}  // namespace

std::vector<Cookie> CookieStore::cookiesForUrl(const std::string& url) {
  const UrlParts parts = splitUrl(url);
  std::vector<Cookie> matching;
  if (parts.host.empty()) return matching;
  for (const Cookie& cookie : backend().allCookies()) {
    if (expired(cookie) || !domainMatches(parts.host, cookie.domain)) continue;
    if (!pathMatches(parts.path, cookie.path)) continue;
    if (cookie.secure && parts.scheme != "https") continue;
    matching.push_back(cookie);
  }
  return matching;
}

void CookieStore::setCookie(const std::string& url, Cookie cookie) {
  if (cookie.domain.empty()) cookie.domain = splitUrl(url).host;
  if (cookie.domain.empty()) return;
  if (cookie.path.empty()) cookie.path = "/";
  backend().setCookie(cookie);
}

void CookieStore::deleteCookiesForUrl(const std::string& url) {
  for (const Cookie& cookie : cookiesForUrl(url)) backend().deleteCookie(cookie);
}

std::vector<Cookie> CookieStore::allCookies() { return backend().allCookies(); }

void CookieStore::installBackend(Backend* backend) { installed() = backend; }

}  // namespace kit
