#pragma once
// The seam between kit::WebView and the web engine module (liblumora_webengine.so), which the kit
// loads the first time a program needs web pages. The engine is by far the largest library the app
// would otherwise link, and the home screen needs none of it: programs link kit::WebView, which
// speaks to the engine only through these interfaces.
//
// The module links Qt (WebEngine among it) and nothing of ours: every object of the kit it needs
// comes through here, so no second copy of the kit's state can live in it. Both sides are built
// from one tree with the same compiler and flags; the entry point's name carries the interface's
// version, so a module of another version is refused when it is looked up.

#include <functional>
#include <string>
#include <vector>

#include "kit/CookieStore.h"
#include "kit/Log.h"
#include "kit/ui/WebView.h"

namespace kit::webengine {

// A desktop widget handed across the seam without its toolkit's type, which no kit header names:
// only the two sides, both Qt code (the module and kit::WebView), make or read one, as a QWidget.
struct NativeWidget;

// What a page tells its web view. Called on the main thread, from the engine's events.
class PageEvents {
 public:
  virtual ~PageEvents() = default;
  // Before the page itself navigates; false refuses the load.
  virtual bool acceptNavigation(const std::string& url, WebNavigationType type) = 0;
  // Before any request of the page is sent (the page's own loads, redirects the engine follows, its
  // frames, pictures and scripts' requests): false blocks it unsent. `pageItself`: the request
  // loads the page's own document.
  virtual bool allowRequest(const std::string& url, bool pageItself) = 0;
  virtual void loadStarted(const std::string& url) = 0;
  virtual void loadEnded(const std::string& url, const WebLoadOutcome& outcome) = 0;
};

// One web page of the engine, owned by its web view.
class Page {
 public:
  virtual void load(const std::string& url) = 0;
  virtual void loadPost(const std::string& url) = 0;
  virtual void loadHtml(const std::string& html, const std::string& baseUrl) = 0;
  virtual void stop() = 0;
  virtual void reload() = 0;
  virtual void goBack() = 0;
  virtual bool canGoBack() const = 0;
  virtual std::string url() const = 0;
  virtual std::string title() const = 0;
  // `done` gets the script's value as text ("" for a value that is no string, number or boolean).
  virtual void runJavaScript(const std::string& script, std::function<void(const std::string&)> done) = 0;
  // Where the page's connections may go at the engine's door (EngineDoor.h): the origins of what the
  // app loaded in it ("scheme://host:port"), its owner's return addresses ("scheme://host:port/path",
  // the path as sent), or anywhere for a page that carries nothing of the user's.
  virtual void setReach(const std::vector<std::string>& origins, const std::vector<std::string>& returnAddresses,
                        bool anywhere) = 0;
  // Puts the page to rest while none of it shows (its widget hidden, a notice in its place): the
  // engine does no work for it until a load, a reload or a step back wakes it.
  virtual void rest() = 0;
  virtual bool isResting() const = 0;
  // A new widget in `parent` that shows this page; the caller deletes it before it ends the page.
  virtual NativeWidget* makeWidget(NativeWidget* parent) = 0;
  // From now on the page calls its events no more.
  virtual void detach() = 0;
  // Ends the page (detached first): deleted now, or from the event loop when `later` (while one of
  // its own calls is still running).
  virtual void end(bool later) = 0;

 protected:
  ~Page() = default;
};

// The engine: its pages and the cookies they share.
class Engine {
 public:
  // `roomScript`: the page runs the app's closed-room script (ClosedRoomScript.h); only a test that
  // proves the engine's door holds alone makes a page without it.
  virtual Page* newPage(PageEvents& events, bool roomScript) = 0;
  // The cookies as the engine last reported them (those set here count at once).
  virtual std::vector<Cookie> cookies() = 0;
  virtual void setCookie(const Cookie& cookie) = 0;
  virtual void deleteCookie(const Cookie& cookie) = 0;
  // `done` (if any) runs once the engine reports no cookie left, or at once when there is none.
  virtual void deleteAllCookies(std::function<void()> done) = 0;

 protected:
  ~Engine() = default;
};

// What the kit gives the module when it starts the engine.
struct Host {
  // The kit's log (kit::log), so that the module's lines go where the app's go.
  std::function<void(LogLevel, const std::string&)> log;
  // Schemes whose addresses navigate like any page's (WebView::registerPageScheme).
  std::vector<std::string> pageSchemes;
};

// The module's one export: the engine, made on the first call (later calls return the same one).
// The engine lives to the end of the process.
using EntryPoint = Engine* (*)(const Host& host);
inline constexpr const char* kEntryPointName = "lumora_webengine_v4";
inline constexpr const char* kModuleFileName = "liblumora_webengine.so";

}  // namespace kit::webengine
