#pragma once
// A view that shows a web page: real page loading (Qt WebEngine), a decision the app makes before
// every load of the page itself and may refuse, events when a load starts, finishes or fails,
// script evaluation returning text, and the cookies all web views share, which can be cleared.
//
// Every navigation of the page itself is put to the delegate first, addresses of schemes the engine
// does not know ("rrpay:") included; a server's redirect keeps the type of the navigation it
// answers. A load the delegate refused ends in no failure. A load under way that a refused
// navigation cut short (a refused redirect, or the page sending itself to a refused address) ends
// as finished, the page showing what it showed, once the engine's events of the moment are in,
// unless the view has left its window (a page that closes on the refusal stays as it closed).
//
// No secret leaves its origin: a page stays on the origins of the addresses the app loaded in it
// (loadRequest, loadPostRequest, the base address of loadHtmlString) and on the return addresses
// its owner names (allowReturnAddress), where the owner's delegate catches the page's answer. A
// navigation, a redirect, a form or any other request of the page to another origin (scheme, host
// and port of an http, https, ws or wss address) is refused before it is sent: the delegate may
// refuse a navigation first, and when the delegate lets it go the view refuses it all the same.
// The engine asks about a navigation's redirect (the page's own or a frame's) before it follows
// it, and puts every other request (pictures, scripts' requests) to the same check before sending
// it. Beneath both, every connection of the engine goes through the engine module's door, which
// lets the page's connections (a peer connection's among them, which are no requests) reach the
// origins of what the app loaded in it alone. One limit is the engine's: it asks about a redirect of
// a script's request only once it has followed it, so that answer is cut off but the request has
// gone; a page that carries the user's secrets sends them by a form, whose redirects are decided
// first. A refused navigation of
// the page itself ends its load as finished and puts a notice in place of the page (the page is no
// longer shown) saying it could not go on, which stays until the app loads another address; the
// owner closes the page as it would any other. A page that carries nothing of the user's (a plain
// page a recipe links to) says so (setCarriesNoSecret) and goes anywhere, as an HTTP request that
// carries no secret does. Addresses of other schemes (the app's page schemes, data:, about:) never
// leave the device and are the delegate's alone.
//
// A page's form goes once per sending: a second submit while the first's load is under way is
// dropped (a burst's second click), and a submit the page itself cancels, or sends by script
// instead, leaves the next one free.
//
// A load that has not ended within its bound (the setting "web.page_load_seconds", 30 s: a service
// that takes the connection and never answers) is stopped: a notice in place of the page says the
// page did not answer, with "重试", which loads it again; the load ends as failed
// (kUnansweredLoadCode) and the delegate hears webViewStoppedUnanswered, not a failure, since the
// page stays open for the retry. Nothing of the view runs while the notice shows, nor of the engine
// for its page: the page is put to rest (the engine's lifecycle state, hidden and frozen) until the
// next load wakes it.
//
// Links that ask for a new window open nothing (the app rewrites such links if it wants them).
// Each page is a closed room: it runs in a private, in-memory profile of its own, dropped with it, so
// that no worker, cache entry, kept redirect or site storage of one page reaches another; only the
// cookies are shared (cookies(), kit::CookieStore). No page has workers of any kind, peer
// connections or web transports, which would open roads the origin rule cannot see, and what a
// page writes to its console reaches the log by its level and line only. On screen the page is a
// native widget placed, after each paint of the desktop window, where that paint drew the view (and
// hidden when it drew it nowhere); offscreen it loads and runs without drawing.
// Main thread only. Built in lumora_kit_web; the engine itself is a module (liblumora_webengine.so)
// loaded when the first web view is made or the web views' cookies are first used, so that no
// program maps it at start. When it cannot be loaded, the log says why and every load fails.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Result.h"
#include "kit/ui/Guarded.h"
#include "kit/ui/View.h"

namespace kit {

class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Other };

// Why a page did not load: the engine's code (a negative network code, or the HTTP status) and
// what it said.
struct WebLoadFailure {
  int code = 0;
  std::string domain;  // "network", "http", "certificate", "other"
  std::string description;
  std::string url;
};

// The engine's code for a load it abandoned: another load of the page took its place, the page
// closed, or the app stopped it. No failure: the web view tells its delegate nothing of it (but
// see above for one cut short by a refused navigation).
inline constexpr int kAbortedLoadCode = -3;

// The code of a load the view stopped at its bound (the engine's own code for a connection that
// timed out).
inline constexpr int kUnansweredLoadCode = -7;

// How a load ended: a result (as kit::Result) whose error is the page's failure with its code.
using WebLoadOutcome = std::expected<void, WebLoadFailure>;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Asked before the page itself navigates to `url`; false refuses the load (nothing starts).
  virtual bool shouldStartLoad(WebView&, const std::string& /*url*/, WebNavigationType) { return true; }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void didFailLoadWithError(WebView&, const Error&) {}
  // The failure with its code; by default handed on as didFailLoadWithError.
  virtual void didFailLoad(WebView& view, const WebLoadFailure& failure) {
    didFailLoadWithError(view, Error{ErrorCode::Network, "the page did not load: " + failure.url});
  }
  // The load did not end within its bound and was stopped: the view shows so, with "重试" (whose
  // load starts as any other). What the owner shows for a load under way (a spinner) stops here.
  virtual void webViewStoppedUnanswered(WebView&) {}
};

// The bound of a wait for a page's load to end (WebView::lastLoadOutcome), in the tests and the
// user's walk. The first page starts the web engine, which a machine loaded several times over has
// taken well over a minute to do; a load ends on its own, loaded or failed, so only a load that never
// ends pays this bound (ten times the bound of other waits, kit::kWaitBound).
inline constexpr std::chrono::milliseconds kPageLoadBound{300000};

struct WebCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool operator==(const WebCookie&) const = default;
};

class WebView : public View {
 public:
  explicit WebView(const Rect& frame = {});
  ~WebView() override;

  Guarded<WebViewDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<WebViewDelegate> d) { delegate_ = d; }

  void loadRequest(const std::string& url);
  // The same address asked for by POST with an empty body (whatever it carries is in its query).
  void loadPostRequest(const std::string& url);
  void loadHtmlString(const std::string& html, const std::string& baseUrl);
  void stopLoading();
  void reload();
  void goBack();
  bool canGoBack() const;
  bool isLoading() const { return loading_; }
  // How the last load ended: empty before the first has ended and while one is on its way (a load
  // the delegate refused is none). What a wait for a page watches, so that a failed load is seen
  // for what it is at once rather than as a page that has not come yet.
  const std::optional<WebLoadOutcome>& lastLoadOutcome() const { return lastLoadOutcome_; }
  // How often what the page shows has changed by a load starting or ending: a press on the page
  // acts only once it has stood still (kit/ui/ClickBurst.h).
  unsigned long pageChanges() const { return pageChanges_; }
  // The address of the page shown (or being loaded), and its document title.
  std::string currentUrl() const;
  std::string title() const;

  // Runs `script` in the page; `done` gets its value as text on the main thread ("" for a value that
  // is no string, number or boolean), unless this view is gone by then.
  void evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done);

  // Makes addresses of `scheme` ("rrpay") navigations like any page's, so that the delegate decides
  // on them (the engine drops a redirect to a scheme it does not know without asking). Only takes
  // effect before the first web view is made: call it from a static initialiser of the code that
  // watches such addresses.
  static void registerPageScheme(const std::string& scheme);

  // The cookies every web view shares, as the engine last reported them.
  static std::vector<WebCookie> cookies();
  // Deletes every cookie; `done` runs once the engine reports none left (or at once when none).
  static void deleteAllCookies(std::function<void()> done = {});

  // A return address of the owner's (the redirect address of a log-in): the page may go to it (the
  // same scheme, host, port and path, whatever its query and fragment), which the delegate then
  // decides on. Another path of its host is another origin's page to this rule.
  void allowReturnAddress(const std::string& url);
  // The page carries nothing of the user's: it may go to any origin (with a comment why).
  void setCarriesNoSecret(bool carriesNoSecret);
  // Whether the page may go to `url`: the origin rule above (true for addresses of other schemes).
  bool staysOnItsOrigins(const std::string& url) const;
  // The address of another origin the page last tried to reach, refused, while its notice shows.
  const std::optional<std::string>& refusedAddress() const { return refusedAddress_; }
  // The notice shown in place of a page that tried to leave its origins.
  static constexpr const char* kLeftOriginNotice =
      "无法继续：此页面要前往另一个网站（%s），为保护您的帐号信息，已被拦下，什么也没有发出。请关闭此页面。";

  // The notice shown in place of a page whose load was stopped at its bound, and its button.
  static constexpr const char* kUnansweredNotice = "页面长时间没有响应，已停止加载。请检查网络后重试。";
  static constexpr const char* kRetryTitle = "重试";
  // Whether that notice shows (until "重试" or another load of the app's).
  bool showsUnansweredNotice() const;

  // Whether the engine's page is at rest (while the notice of a load stopped at its bound shows).
  bool pageIsAtRest() const;

  // Whether the page's native widget shows over the desktop window (never offscreen).
  bool showsNativePage() const;

  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

  struct Impl;
  // Internal: the engine's callbacks.
  bool decideNavigation(const std::string& url, WebNavigationType type);
  bool allowRequest(const std::string& url, bool pageItself);
  void loadStarted(const std::string& url);
  void loadEnded(const std::string& url, const WebLoadOutcome& outcome);

 protected:
  void didMoveToWindow() override;

 private:
  void failWithoutEngine(const std::string& url);
  void endLoad(const WebLoadOutcome& outcome);
  void endAfterRefusal();
  void appLoads(const std::string& url);
  void refuseLeaving(const std::string& url);
  std::string pageForTheLog() const;
  void stopUnanswered();
  void showUnansweredNotice();
  void removeUnansweredNotice();
  void retryUnanswered();

  std::unique_ptr<Impl> impl_;
  Guarded<WebViewDelegate> delegate_;
  bool loading_ = false;
  unsigned long pageChanges_ = 0;
  std::optional<WebLoadOutcome> lastLoadOutcome_;
  bool carriesNoSecret_ = false;
  std::optional<std::string> refusedAddress_;
};

}  // namespace kit
