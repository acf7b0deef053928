// kit::WebView on Qt WebEngine. One private (in-memory) profile serves every web view of the process
// and lives as long as it does, so no page ever outlives its profile.

#include "kit/ui/WebView.h"

#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

#include <map>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>
#include <tuple>

#include "kit/CookieStore.h"
#include "kit/Log.h"
#include "kit/qt/Convert.h"
#include "kit/qt/ui/PainterImpl.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/ui/Dump.h"
#include "kit/ui/Internal.h"

namespace kit {
namespace {

using CookieKey = std::tuple<std::string, std::string, std::string>;

struct CookieJar {
  std::map<CookieKey, Cookie> cookies;
  std::vector<std::function<void()>> whenEmpty;
};

CookieJar& jar() {
  static CookieJar j;
  return j;
}

Cookie toCookie(const QNetworkCookie& c) {
  Cookie cookie{fromQByteArray(c.name()), fromQByteArray(c.value()), fromQString(c.domain()), fromQString(c.path())};
  if (c.expirationDate().isValid()) cookie.expires = Date{c.expirationDate().toMSecsSinceEpoch() / 1000.0};
  cookie.secure = c.isSecure();
  cookie.httpOnly = c.isHttpOnly();
  return cookie;
}

QNetworkCookie toQCookie(const Cookie& cookie) {
  QNetworkCookie c(toQByteArray(cookie.name), toQByteArray(cookie.value));
  c.setDomain(toQString(cookie.domain));
  c.setPath(toQString(cookie.path));
  if (cookie.expires)
    c.setExpirationDate(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(cookie.expires->secondsSince1970 * 1000)));
  c.setSecure(cookie.secure);
  c.setHttpOnly(cookie.httpOnly);
  return c;
}

void cookieAdded(const QNetworkCookie& c) {
  const Cookie cookie = toCookie(c);
  jar().cookies[{cookie.name, cookie.domain, cookie.path}] = cookie;
}

void cookieRemoved(const QNetworkCookie& c) {
  const Cookie cookie = toCookie(c);
  jar().cookies.erase({cookie.name, cookie.domain, cookie.path});
  if (!jar().cookies.empty()) return;
  auto waiting = std::move(jar().whenEmpty);
  jar().whenEmpty.clear();
  for (auto& fn : waiting)
    if (fn) fn();
}

bool profileMade = false;

// The schemes registered as page schemes, and what answers their loads: nothing is there, so an
// address of theirs that the delegate lets load fails as an unknown address would.
std::vector<QByteArray>& pageSchemes() {
  static std::vector<QByteArray> schemes;
  return schemes;
}

class NoPageHandler : public QWebEngineUrlSchemeHandler {
 public:
  explicit NoPageHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::UrlNotFound); }
};

QWebEngineProfile* sharedProfile() {
  static QWebEngineProfile* profile = [] {
    profileMade = true;
    // The engine's sandbox cannot run for the superuser: it refuses to start unless told to go
    // without. Only then is it told, and the log says so.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
      kit::log(LogLevel::Warning, "web pages run without the engine's sandbox (the process runs as root)");
    }
    // No name: in memory only. No parent either: it outlives every page, to the end of the process.
    auto* p = new QWebEngineProfile();
    // Addresses of unknown schemes are the app's to handle (its delegate sees them first); the
    // engine hands none of them to the desktop.
    p->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // The profile's child: it lives as long as the profile, to the end of the process.
    auto* noPage = new NoPageHandler(p);
    for (const QByteArray& scheme : pageSchemes()) p->installUrlSchemeHandler(scheme, noPage);
    QWebEngineCookieStore* store = p->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, &cookieAdded);
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, &cookieRemoved);
    return p;
  }();
  return profile;
}

// kit::CookieStore over the web views' cookies: the jar mirrors the engine's store and changes at
// once, while the engine applies each change on its own thread. Until a web view or a cookie set
// here needs the engine, there are no web cookies and the engine is not started for listing or
// deleting them.
class WebCookieBackend : public CookieStore::Backend {
 public:
  std::vector<Cookie> allCookies() const override {
    std::vector<Cookie> out;
    for (const auto& [key, cookie] : jar().cookies) out.push_back(cookie);
    return out;
  }
  void setCookie(const Cookie& cookie) override {
    jar().cookies[{cookie.name, cookie.domain, cookie.path}] = cookie;
    sharedProfile()->cookieStore()->setCookie(toQCookie(cookie));
  }
  void deleteCookie(const Cookie& cookie) override {
    jar().cookies.erase({cookie.name, cookie.domain, cookie.path});
    if (profileMade) sharedProfile()->cookieStore()->deleteCookie(toQCookie(cookie));
  }
};

// Linked into every program that shows web pages: from then on kit::CookieStore is the web views'.
const bool webCookiesInstalled = [] {
  static WebCookieBackend backend;
  CookieStore::installBackend(&backend);
  return true;
}();

// How deep the engine's own calls into web views are nested: a page may not be deleted from inside
// one of its calls.
int engineCallDepth = 0;

struct InEngineCall {
  InEngineCall() { ++engineCallDepth; }
  ~InEngineCall() { --engineCallDepth; }
};

WebNavigationType toNavigationType(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return WebNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload: return WebNavigationType::Reload;
    default: return WebNavigationType::Other;
  }
}

// The page asks its web view before each main-frame navigation; a page whose view is gone loads
// nothing more.
class Page : public QWebEnginePage {
 public:
  Page(WebView* owner, QWebEngineProfile* profile) : QWebEnginePage(profile), owner_(owner) {}
  void detach() { owner_ = nullptr; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!isMainFrame) return true;
    // A redirect answers the navigation before it: it is of that one's kind.
    if (type == NavigationTypeRedirect) type = lastType_;
    else lastType_ = type;
    InEngineCall call;
    return owner_ && owner_->decideNavigation(fromQString(url.toString()), toNavigationType(type));
  }
  // A link or script asking for a new window opens nothing.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  WebView* owner_;
  NavigationType lastType_ = NavigationTypeOther;
};

const char* domainName(QWebEngineLoadingInfo::ErrorDomain domain) {
  switch (domain) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain: return "network";
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::HttpStatusCodeDomain: return "http";
    case QWebEngineLoadingInfo::CertificateErrorDomain: return "certificate";
    default: return "other";
  }
}

}  // namespace

// On the desktop window the page is a native widget over the place where the view was drawn. The
// window's paint only notes that place, and what it drew over the view afterwards (a button, an alert,
// another window): making, showing, moving or hiding a widget while its window paints would replace
// the surface being painted on. After each paint every web view's widget follows what that paint
// showed: placed where the view was, cut away where something was drawn over it, hidden when the view
// was not drawn or is covered whole.
struct WebView::Impl {
  Page* page = nullptr;
  // Navigations the app refused whose start the engine has not announced yet, and those announced
  // whose end is still to come.
  std::multiset<std::string> refused;
  std::multiset<std::string> swallowed;
  QPointer<QWebEngineView> widget;  // on screen only
  QPointer<QWidget> host;           // the desktop window this view was drawn on
  QRect drawnAt;                    // window pixels
  QRegion covered;                  // window pixels drawn over it in that paint
  unsigned drawnInPaint = 0;        // the desktop window's paint that drew it

  void placeWidget();
};

namespace {

std::unordered_set<WebView::Impl*>& liveViews() {
  static std::unordered_set<WebView::Impl*> views;
  return views;
}

void placeWidgets() {
  for (WebView::Impl* view : liveViews()) view->placeWidget();
}

// The web views the running paint has drawn so far, for what is drawn over them.
struct DrawnViews {
  unsigned paint = 0;
  std::vector<std::pair<const WebView*, WebView::Impl*>> views;
};

DrawnViews& drawnViews() {
  static DrawnViews drawn;
  return drawn;
}

// A view that puts something on the window: a background, or content of its own (a leaf: a label,
// a picture, a control). A clear container only holds others.
bool showsSomething(const View& v) { return !v.backgroundColor().isClear() || v.subviews().empty(); }

void coverDrawnPages(const View& v, const Rect& at) {
  DrawnViews& drawn = drawnViews();
  if (drawn.paint != ui::screenPaintCount() || dynamic_cast<const WebView*>(&v) || !showsSomething(v)) return;
  const QRect area = ui::qtRect(at).toAlignedRect();
  for (auto& [view, impl] : drawn.views)
    if (!v.isDescendantOf(view) && area.intersects(impl->drawnAt)) impl->covered += area & impl->drawnAt;
}

}  // namespace

void WebView::Impl::placeWidget() {
  const QRegion visible = QRegion(drawnAt) - covered;
  if (!host || drawnInPaint != ui::screenPaintCount() || visible.isEmpty()) {
    if (widget && widget->isVisible()) widget->hide();
    return;
  }
  if (!widget) {
    widget = new QWebEngineView(host);
    widget->setPage(page);
  }
  if (widget->geometry() != drawnAt) widget->setGeometry(drawnAt);
  const QRegion mask = visible.translated(-drawnAt.topLeft());
  if (covered.isEmpty()) {
    if (!widget->mask().isEmpty()) widget->clearMask();
  } else if (widget->mask() != mask) {
    widget->setMask(mask);
  }
  if (!widget->isVisible()) widget->show();
}

WebView::WebView(const Rect& frame) : View(frame), impl_(std::make_unique<Impl>()) {
  setBackgroundColor(Color::white());
  if (liveViews().empty()) {
    ui::setAfterScreenPaint(&placeWidgets);
    ui::setScreenPaintListener(&coverDrawnPages);
  }
  liveViews().insert(impl_.get());
  impl_->page = new Page(this, sharedProfile());
  QObject::connect(impl_->page, &QWebEnginePage::loadingChanged,
                   [token = lifeGuard().token(), this](const QWebEngineLoadingInfo& info) {
                     if (!token.alive()) return;
                     InEngineCall call;
                     const std::string url = fromQString(info.url().toString());
                     switch (info.status()) {
                       case QWebEngineLoadingInfo::LoadStartedStatus: loadStarted(url); break;
                       case QWebEngineLoadingInfo::LoadSucceededStatus: loadEnded(url, nullptr); break;
                       default: {
                         const WebLoadFailure failure{info.errorCode(), domainName(info.errorDomain()),
                                                      fromQString(info.errorString()), url};
                         loadEnded(url, &failure);
                         break;
                       }
                     }
                   });
}

WebView::~WebView() {
  liveViews().erase(impl_.get());
  std::erase_if(drawnViews().views, [this](const auto& drawn) { return drawn.first == this; });
  impl_->page->detach();
  impl_->page->disconnect();
  if (engineCallDepth > 0 || ui::screenIsPainting()) {
    if (impl_->widget) impl_->widget->deleteLater();
    impl_->page->deleteLater();
    return;
  }
  delete impl_->widget.data();
  delete impl_->page;
}

void WebView::loadRequest(const std::string& url) { impl_->page->load(QUrl(toQString(url))); }

void WebView::loadPostRequest(const std::string& url) {
  impl_->page->load(QWebEngineHttpRequest(QUrl(toQString(url)), QWebEngineHttpRequest::Post));
}

void WebView::loadHtmlString(const std::string& html, const std::string& baseUrl) {
  impl_->page->setHtml(toQString(html), QUrl(toQString(baseUrl)));
}

void WebView::stopLoading() { impl_->page->triggerAction(QWebEnginePage::Stop); }
void WebView::reload() { impl_->page->triggerAction(QWebEnginePage::Reload); }
void WebView::goBack() { impl_->page->triggerAction(QWebEnginePage::Back); }
bool WebView::canGoBack() const { return impl_->page->action(QWebEnginePage::Back)->isEnabled(); }
std::string WebView::currentUrl() const { return fromQString(impl_->page->url().toString()); }
std::string WebView::title() const { return fromQString(impl_->page->title()); }

void WebView::evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done) {
  impl_->page->runJavaScript(toQString(script), [token = lifeGuard().token(), done = std::move(done)](const QVariant& v) {
    if (!token.alive() || !done) return;
    InEngineCall call;
    const bool text = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Bool || v.canConvert<double>();
    done(text && v.isValid() ? fromQString(v.toString()) : std::string());
  });
}

bool WebView::decideNavigation(const std::string& url, WebNavigationType type) {
  WebViewDelegate* d = delegate_.get();
  const bool allowed = !d || d->shouldStartLoad(*this, url, type);
  if (!allowed) impl_->refused.insert(url);
  return allowed;
}

void WebView::loadStarted(const std::string& url) {
  // The engine announces a navigation before it asks whether it may go on; one the app refused is
  // not a load at all, for the app.
  if (auto it = impl_->refused.find(url); it != impl_->refused.end()) {
    impl_->refused.erase(it);
    impl_->swallowed.insert(url);
    return;
  }
  loading_ = true;
  if (WebViewDelegate* d = delegate_.get()) d->webViewDidStartLoad(*this);
}

void WebView::loadEnded(const std::string& url, const WebLoadFailure* failure) {
  if (auto it = impl_->swallowed.find(url); it != impl_->swallowed.end()) {
    impl_->swallowed.erase(it);
    return;
  }
  if (!loading_) return;
  loading_ = false;
  WebViewDelegate* d = delegate_.get();
  if (!d) return;
  if (!failure) d->webViewDidFinishLoad(*this);
  else d->didFailLoad(*this, *failure);
}

void WebView::registerPageScheme(const std::string& scheme) {
  QWebEngineUrlScheme pageScheme(toQByteArray(scheme));
  pageScheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  QWebEngineUrlScheme::registerScheme(pageScheme);
  pageSchemes().push_back(toQByteArray(scheme));
}

std::vector<WebCookie> WebView::cookies() {
  sharedProfile();
  std::vector<WebCookie> out;
  for (const auto& [key, c] : jar().cookies) out.push_back({c.name, c.value, c.domain, c.path});
  return out;
}

void WebView::deleteAllCookies(std::function<void()> done) {
  QWebEngineProfile* profile = sharedProfile();
  if (jar().cookies.empty()) {
    if (done) done();
  } else if (done) {
    jar().whenEmpty.push_back(std::move(done));
  }
  profile->cookieStore()->deleteAllCookies();
}

void WebView::draw(Painter& painter, const Rect& dirty) {
  View::draw(painter, dirty);
  QPainter* qp = painter.impl()->painter;
  // Only the desktop window shows the native page (there is none offscreen); snapshots draw the
  // view's background alone. The widget is placed after the paint.
  auto* host = dynamic_cast<ui::ScreenHost*>(qp->device());
  if (!host) return;
  impl_->host = host;
  impl_->drawnAt = qp->transform().mapRect(ui::qtRect(bounds())).toAlignedRect();
  impl_->covered = QRegion();
  impl_->drawnInPaint = ui::screenPaintCount();
  DrawnViews& drawn = drawnViews();
  if (drawn.paint != impl_->drawnInPaint) drawn = {impl_->drawnInPaint, {}};
  drawn.views.emplace_back(this, impl_.get());
}

bool WebView::showsNativePage() const { return impl_->widget && impl_->widget->isVisible(); }

void WebView::didMoveToWindow() {
  // Off its window it is no longer drawn: the next paint hides the page.
  if (!window()) ui::requestRedraw();
}

void WebView::describe(std::string& out) const {
  View::describe(out);
  ui::dumpText(out, "url", currentUrl());
}

}  // namespace kit
