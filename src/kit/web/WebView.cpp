// kit::WebView: the view, its delegate and where its page shows on the desktop window. The page
// itself is the web engine module's (WebEngineModule.h), loaded the first time a web view is made or
// the web views' cookies are used, so that a program's start maps none of the engine.

#include "kit/ui/WebView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/CookieStore.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/qt/ui/PainterImpl.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/qt/ui/WidgetInput.h"
#include "kit/web/PageLoadBound.h"
#include "kit/web/WebEngineLoader.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/ClickBurst.h"
#include "kit/ui/Button.h"
#include "kit/ui/Dump.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScreenChange.h"

namespace kit {
namespace {

// kit::CookieStore over the web views' cookies, kept by the engine. Until a web view or a cookie set
// here needs the engine, there are no web cookies and the engine is not started for listing or
// deleting them.
class WebCookieBackend : public CookieStore::Backend {
 public:
  std::vector<Cookie> allCookies() const override {
    webengine::Engine* engine = webengine::startedEngine();
    return engine ? engine->cookies() : std::vector<Cookie>{};
  }
  void setCookie(const Cookie& cookie) override {
    // Without the engine there are no web pages to carry the cookie (the loader logged why).
    if (auto engine = webengine::engine()) (*engine)->setCookie(cookie);
  }
  void deleteCookie(const Cookie& cookie) override {
    if (webengine::Engine* engine = webengine::startedEngine()) engine->deleteCookie(cookie);
  }
};

// Linked into every program that shows web pages: from then on kit::CookieStore is the web views'.
const bool webCookiesInstalled = [] {
  static WebCookieBackend backend;
  CookieStore::installBackend(&backend);
  return true;
}();

// The addresses that leave the device: what the origin rule covers. Other schemes (the app's page
// schemes, data:, about:, blob:) are answered inside the process.
bool leavesTheDevice(const QUrl& url) {
  const QString scheme = url.scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ws") ||
         scheme == QLatin1String("wss");
}

int defaultPort(const QString& scheme) {
  return scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? 443 : 80;
}

// Scheme, host and port, "" for an address that does not leave the device or cannot be read.
std::string originOf(const QUrl& url) {
  if (!url.isValid() || !leavesTheDevice(url) || url.host().isEmpty()) return {};
  // QUrl lowers the scheme and the host.
  return (url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':') +
          QString::number(url.port(defaultPort(url.scheme()))))
      .toStdString();
}

// A path as the server reads it: none is the root.
QString pathOf(const QUrl& url) {
  const QString path = url.path(QUrl::FullyEncoded);
  return path.isEmpty() ? QStringLiteral("/") : path;
}

// Whether `url` is `returnAddress`: the same scheme, host, port and path (its query and fragment
// are the answer it carries). Never a prefix: the return address's host may serve other pages.
bool isReturnAddress(const QUrl& url, const QUrl& returnAddress) {
  return originOf(url) == originOf(returnAddress) && pathOf(url) == pathOf(returnAddress);
}

// How deep the engine's own calls into web views are nested: a page may not be deleted from inside
// one of its calls.
int engineCallDepth = 0;

struct InEngineCall {
  InEngineCall() { ++engineCallDepth; }
  ~InEngineCall() { --engineCallDepth; }
};

}  // namespace

// On the desktop window the page is a native widget over the place where the view was drawn. The
// window's paint only notes that place, and what it drew over the view afterwards (a button, an alert,
// another window): making, showing, moving or hiding a widget while its window paints would replace
// the surface being painted on. After each paint every web view's widget follows what that paint
// showed: placed where the view was, cut away where something was drawn over it, hidden when the view
// was not drawn or is covered whole.
struct WebView::Impl : webengine::PageEvents {
  explicit Impl(WebView& v) : view(v) {}

  WebView& view;
  webengine::Page* page = nullptr;  // null when the engine could not be loaded
  // The engine asks about a navigation before it announces its start. The last one asked about,
  // when the app refused it: a start announced for it is no load for the app. The next question
  // replaces it, so a later navigation to the same address that the app lets go is a load, and a
  // load's start clears it: only a refusal during a load can cut that load short.
  std::optional<std::string> refused;
  // A refused navigation the engine announced all the same, whose end is still to come.
  std::optional<std::string> swallowed;
  unsigned loadsStarted = 0;
  // The origins of the addresses the app loaded in the page, and its owner's return addresses.
  std::vector<std::string> origins;
  std::vector<QUrl> returnAddresses;
  std::shared_ptr<Label> notice;  // in place of a page that tried to leave its origins
  // The load under way, timed against its bound, and whether it is the one the app last asked for
  // (rather than one the page started itself, a link or its script).
  PageLoadBound loadBound;
  std::string loadingUrl;
  bool appLoadAsked = false;
  bool loadIsApps = false;
  // The app's last load as it asked for it, which a retry asks for again.
  enum class LoadKind { Get, Post, Html };
  struct AppLoad {
    LoadKind kind;
    std::string url;
    std::string html;
  };
  std::optional<AppLoad> appLoad;
  // In place of a page whose load was stopped at its bound: its address, and the notice with "重试".
  std::optional<std::string> unansweredUrl;
  std::shared_ptr<View> unanswered;
  QPointer<QWidget> widget;   // the page's widget, on screen only
  QPointer<QWidget> host;     // the desktop window this view was drawn on
  QRect drawnAt;              // window pixels
  QRegion covered;            // window pixels drawn over it in that paint
  unsigned drawnInPaint = 0;  // the desktop window's paint that drew it

  void placeWidget();
  // Tells the engine's door where the page may go, before the page goes there.
  void tellReach(bool anywhere) {
    if (!page) return;
    std::vector<std::string> returns;
    for (const QUrl& back : returnAddresses) returns.push_back(originOf(back) + pathOf(back).toStdString());
    page->setReach(origins, returns, anywhere);
  }

  bool acceptNavigation(const std::string& url, WebNavigationType type) override {
    InEngineCall call;
    return view.decideNavigation(url, type);
  }
  bool allowRequest(const std::string& url, bool pageItself) override {
    InEngineCall call;
    return view.allowRequest(url, pageItself);
  }
  void loadStarted(const std::string& url) override {
    InEngineCall call;
    view.loadStarted(url);
  }
  void loadEnded(const std::string& url, const WebLoadOutcome& outcome) override {
    InEngineCall call;
    view.loadEnded(url, outcome);
  }
};

namespace {

std::unordered_set<WebView::Impl*>& liveViews() {
  static std::unordered_set<WebView::Impl*> views;
  return views;
}

void placeWidgets() {
  for (WebView::Impl* view : liveViews()) view->placeWidget();
}

// ---- simulated input: a page shown on the desktop window takes the mouse where it shows and, once
// clicked, the keyboard, as the window system hands them over (kit::simulate asks here first) ----

// The widget of a page shown over the desktop window that takes its input.
QWidget* pageInput(const WebView::Impl& impl) {
  if (!impl.host || !impl.widget || !impl.widget->isVisible()) return nullptr;
  return impl.widget->focusProxy() ? impl.widget->focusProxy() : impl.widget.data();
}

// A click where the hit test finds a web view goes to its page, where the page shows (not where
// something is drawn over it).
bool clickPage(const View& hit, Point screen, bool backButton) {
  for (WebView::Impl* impl : liveViews()) {
    QWidget* input = pageInput(*impl);
    if (!input || !(&hit == &impl->view || hit.isDescendantOf(&impl->view))) continue;
    // The desktop window's pixels are screen points.
    const QPoint at(static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)));
    QWidget* shown = impl->host->childAt(at);
    if (!shown || (shown != impl->widget && !impl->widget->isAncestorOf(shown))) return false;
    ui::clickWidget(*input, input->mapFrom(impl->host.data(), at), backButton ? Qt::BackButton : Qt::LeftButton);
    return true;
  }
  return false;
}

// The input widget of the page that holds the keyboard's focus on the desktop window, if one does.
QWidget* focusedPageInput() {
  for (WebView::Impl* impl : liveViews())
    if (QWidget* input = pageInput(*impl); input && impl->host->focusWidget() == input) return input;
  return nullptr;
}

const ui::NativeInput pageInputHooks{
    .click = &clickPage,
    .key =
        [](keys::Key key) {
          QWidget* input = focusedPageInput();
          if (input) ui::pressKeyOn(*input, key);
          return input != nullptr;
        },
    .type =
        [](const std::string& text) {
          QWidget* input = focusedPageInput();
          if (input) ui::typeOn(*input, QString::fromStdString(text));
          return input != nullptr;
        },
};

// ---- the mouse's back button over a page: a page's own history is part of what the window shows ----

// A press of the mouse's back button on a page with history behind it steps the page back (the
// engine's own), which is one step of what the window shows: it counts in the back key's burst
// (kit/ui/BackKeyBurst.h) and changes what is shown, so a quick second press goes no further than
// the page the first uncovered; one that acts no more is dropped before the page sees it. A page with
// no history hands the press to the desktop window, which counts it there.
class PageBackButtonWatch final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
    const auto& mouse = *static_cast<QMouseEvent*>(e);
    if (mouse.button() != Qt::BackButton || !watched->isWidgetType()) return false;
    WebView::Impl* impl = pageOf(*static_cast<QWidget*>(watched));
    if (!impl || !impl->view.canGoBack()) return false;
    // Qt offers a press to each widget around the one under the pointer that leaves it.
    const std::pair<unsigned long long, QPointF> seen{mouse.timestamp(), mouse.globalPosition()};
    if (std::exchange(last_, seen) == seen) return !acted_;
    acted_ = keys::backPressActs(keys::Key::Back, ui::pressedAt(mouse));
    if (acted_) noteShownChanged();
    return !acted_;
  }

 private:
  static WebView::Impl* pageOf(const QWidget& widget) {
    for (WebView::Impl* impl : liveViews())
      if (impl->widget && (impl->widget == &widget || impl->widget->isAncestorOf(&widget))) return impl;
    return nullptr;
  }
  std::pair<unsigned long long, QPointF> last_;
  bool acted_ = false;
};

void watchPageBackButtons() {
  static auto* watch = new PageBackButtonWatch();  // the application's for as long as it runs
  static const bool installed = [] {
    QCoreApplication::instance()->installEventFilter(watch);
    return true;
  }();
  static_cast<void>(installed);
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
  if (!page) return;
  if (!widget)
    widget = reinterpret_cast<QWidget*>(page->makeWidget(reinterpret_cast<webengine::NativeWidget*>(host.data())));
  if (widget->geometry() != drawnAt) widget->setGeometry(drawnAt);
  const QRegion mask = visible.translated(-drawnAt.topLeft());
  if (covered.isEmpty()) {
    if (!widget->mask().isEmpty()) widget->clearMask();
  } else if (widget->mask() != mask) {
    widget->setMask(mask);
  }
  if (!widget->isVisible()) widget->show();
}

WebView::WebView(const Rect& frame) : View(frame), impl_(std::make_unique<Impl>(*this)) {
  setBackgroundColor(Color::white());
  if (liveViews().empty()) {
    ui::setAfterScreenPaint(&placeWidgets);
    ui::setScreenPaintListener(&coverDrawnPages);
    ui::setNativeInput(pageInputHooks);
    // A press on a page acts only once what it shows has stood still (kit/ui/ClickBurst.h).
    setShownChangesReader([](const View& v) {
      const auto* page = dynamic_cast<const WebView*>(&v);
      return page ? page->pageChanges() : 0UL;
    });
    if (QCoreApplication::instance()) watchPageBackButtons();
  }
  liveViews().insert(impl_.get());
  if (auto engine = webengine::engine()) impl_->page = (*engine)->newPage(*impl_, webengine::roomScript());
}

WebView::~WebView() {
  liveViews().erase(impl_.get());
  std::erase_if(drawnViews().views, [this](const auto& drawn) { return drawn.first == this; });
  if (impl_->page) impl_->page->detach();
  const bool later = engineCallDepth > 0 || ui::screenIsPainting();
  if (impl_->widget) {
    if (later)
      impl_->widget->deleteLater();
    else
      delete impl_->widget.data();
  }
  if (impl_->page) impl_->page->end(later);
}

void WebView::loadRequest(const std::string& url) {
  impl_->appLoad = Impl::AppLoad{Impl::LoadKind::Get, url, {}};
  appLoads(url);
  if (impl_->page)
    impl_->page->load(url);
  else
    failWithoutEngine(url);
}

void WebView::loadPostRequest(const std::string& url) {
  impl_->appLoad = Impl::AppLoad{Impl::LoadKind::Post, url, {}};
  appLoads(url);
  if (impl_->page)
    impl_->page->loadPost(url);
  else
    failWithoutEngine(url);
}

void WebView::loadHtmlString(const std::string& html, const std::string& baseUrl) {
  impl_->appLoad = Impl::AppLoad{Impl::LoadKind::Html, baseUrl, html};
  appLoads(baseUrl);
  if (impl_->page)
    impl_->page->loadHtml(html, baseUrl);
  else
    failWithoutEngine(baseUrl);
}

void WebView::stopLoading() {
  // The engine ends the stopped load as aborted, which tells nothing: the load ends here.
  loading_ = false;
  impl_->loadBound.disarm();
  if (impl_->page) impl_->page->stop();
}
void WebView::reload() {
  if (impl_->page) impl_->page->reload();
}
void WebView::goBack() {
  if (impl_->page) impl_->page->goBack();
}
bool WebView::canGoBack() const { return impl_->page && impl_->page->canGoBack(); }
std::string WebView::currentUrl() const { return impl_->page ? impl_->page->url() : std::string(); }
std::string WebView::title() const { return impl_->page ? impl_->page->title() : std::string(); }

void WebView::evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done) {
  auto answer = [token = lifeGuard().token(), done = std::move(done)](const std::string& value) {
    if (!token.alive() || !done) return;
    InEngineCall call;
    done(value);
  };
  // No page runs no script: the value is "", as for a script without one.
  if (!impl_->page)
    runOnMain(lifeGuard(), [answer = std::move(answer)] { answer(""); });
  else
    impl_->page->runJavaScript(script, std::move(answer));
}

// Without the engine no page loads: each load starts and fails, later, as an unreachable page's
// does, so that the screen tells the user in its usual way.
void WebView::failWithoutEngine(const std::string& url) {
  runOnMain(lifeGuard(), [this, url] {
    loadStarted(url);
    loadEnded(url, std::unexpected(WebLoadFailure{0, "other", "web pages cannot open on this system", url}));
  });
}

// What the app loads is the page's: its origin is one the page may stay on, and the notice of an
// earlier refusal gives way to it.
void WebView::appLoads(const std::string& url) {
  const std::string origin = originOf(QUrl(QString::fromStdString(url)));
  if (!origin.empty() && std::find(impl_->origins.begin(), impl_->origins.end(), origin) == impl_->origins.end()) {
    impl_->origins.push_back(origin);
    // Before the page loads it: the engine's door lets the page reach what the app loads in it.
    impl_->tellReach(carriesNoSecret_);
  }
  impl_->appLoadAsked = true;
  removeUnansweredNotice();
  if (!refusedAddress_) return;
  refusedAddress_.reset();
  impl_->notice->removeFromSuperview();
  impl_->notice.reset();
  setNeedsDisplay();
}

void WebView::setCarriesNoSecret(bool carriesNoSecret) {
  carriesNoSecret_ = carriesNoSecret;
  impl_->tellReach(carriesNoSecret_);
}

void WebView::allowReturnAddress(const std::string& url) {
  const QUrl address(QString::fromStdString(url));
  if (originOf(address).empty()) return;
  impl_->returnAddresses.push_back(address);
  impl_->tellReach(carriesNoSecret_);
}

bool WebView::staysOnItsOrigins(const std::string& url) const {
  const QUrl address(QString::fromStdString(url));
  if (carriesNoSecret_ || !leavesTheDevice(address)) return true;
  const std::string origin = originOf(address);
  if (origin.empty()) return false;  // an address that cannot be read goes nowhere
  if (std::find(impl_->origins.begin(), impl_->origins.end(), origin) != impl_->origins.end()) return true;
  return std::any_of(impl_->returnAddresses.begin(), impl_->returnAddresses.end(),
                     [&](const QUrl& back) { return isReturnAddress(address, back); });
}

// The delegate decides first (it catches its return address, which never loads); what it lets go
// must still stay on the page's origins.
bool WebView::decideNavigation(const std::string& url, WebNavigationType type) {
  WebViewDelegate* d = delegate_.get();
  bool allowed = !d || d->shouldStartLoad(*this, url, type);
  if (allowed && !staysOnItsOrigins(url)) {
    allowed = false;
    refuseLeaving(url);
  }
  impl_->refused = allowed ? std::nullopt : std::optional(url);
  return allowed;
}

bool WebView::allowRequest(const std::string& url, bool pageItself) {
  if (staysOnItsOrigins(url)) return true;
  if (pageItself)
    refuseLeaving(url);
  else
    kit::log(LogLevel::Info, "web page: a request to another origin was blocked (%s)", pageForTheLog().c_str());
  return false;
}

// Which page, for the log: by the first origin the app loaded in it. Never by what the page asked
// for, whose host, path and query the page builds, from what the user typed as well.
std::string WebView::pageForTheLog() const {
  return impl_->origins.empty() ? std::string("a page with no origin yet") : "the page of " + impl_->origins.front();
}

// The page wanted to leave its origins: it shows no more, and the notice tells the user it could not
// go on. The log says which page tried, never where to (kit/web/EngineDoor.h); the notice shows the
// user the host, which the user can judge.
void WebView::refuseLeaving(const std::string& url) {
  kit::log(LogLevel::Warning, "web page: refused to leave for another origin (%s)", pageForTheLog().c_str());
  refusedAddress_ = url;
  if (!impl_->notice) {
    impl_->notice = std::make_shared<Label>(bounds().insetBy(20, 20));
    impl_->notice->setAutoresizingMask(Autoresizing::FlexibleSize);
    impl_->notice->setNumberOfLines(0);
    impl_->notice->setTextAlignment(TextAlignment::Center);
    addSubview(impl_->notice);
  }
  const QUrl address(QString::fromStdString(url));
  const std::string shown =
      (address.host() + (address.port() < 0 ? QString() : QLatin1Char(':') + QString::number(address.port())))
          .toStdString();
  std::string text = kLeftOriginNotice;
  text.replace(text.find("%s"), 2, shown);
  impl_->notice->setText(text);
  setNeedsDisplay();
}

void WebView::loadStarted(const std::string& url) {
  if (impl_->refused == url) {
    impl_->refused.reset();
    impl_->swallowed = url;
    return;
  }
  impl_->refused.reset();  // a refusal before this load cuts nothing of it short
  // What the page shows is part of what the window shows: a press of a burst that came before the
  // page moved on (or back through its history) acts no more (kit/ui/ScreenChange.h).
  ++pageChanges_;
  noteShownChanged();
  ++impl_->loadsStarted;
  loading_ = true;
  lastLoadOutcome_.reset();
  impl_->loadingUrl = url;
  impl_->loadIsApps = std::exchange(impl_->appLoadAsked, false);
  impl_->loadBound.arm([this] { stopUnanswered(); });
  if (WebViewDelegate* d = delegate_.get()) d->webViewDidStartLoad(*this);
}

void WebView::loadEnded(const std::string& url, const WebLoadOutcome& outcome) {
  if (impl_->swallowed == url) {
    impl_->swallowed.reset();
    return;
  }
  // The page itself was blocked on its way to another origin (a redirect the engine followed
  // unasked): its notice is what the page shows now, and the load is over.
  if (!outcome && refusedAddress_ && outcome.error().code != kAbortedLoadCode) {
    endLoad({});
    return;
  }
  // A load cut short by another the page started (a second click on its own button) or by the
  // page's closing did not fail: the load that took its place ends on its own, or nothing is left
  // to tell. It ends untold, whichever of the two the engine announces first. One cut short by a
  // navigation the app refused (a redirect, or the page sending itself elsewhere) has nothing to
  // take its place: it ends once the engine has settled.
  if (!outcome && outcome.error().code == kAbortedLoadCode) {
    if (impl_->refused) endAfterRefusal();
    return;
  }
  endLoad(outcome);
}

void WebView::endLoad(const WebLoadOutcome& outcome) {
  impl_->loadBound.disarm();
  if (!loading_) return;
  loading_ = false;
  lastLoadOutcome_ = outcome;
  // The page drawn anew: a press under the pointer waits until it has stood still.
  ++pageChanges_;
  setNeedsDisplay();
  WebViewDelegate* d = delegate_.get();
  if (!d) return;
  if (outcome)
    d->webViewDidFinishLoad(*this);
  else
    d->didFailLoad(*this, outcome.error());
}

// The load did not end within its bound: a service that took the connection and never answered,
// which the engine would wait on for minutes with its threads busy. The engine stops it and the
// notice says so, with "重试", until the user retries or the app loads another page; the owner
// hears it to stop its own signs of a load under way. Only the origin reaches the log.
void WebView::stopUnanswered() {
  if (!loading_) return;
  loading_ = false;
  const std::string url = impl_->loadingUrl;
  impl_->unansweredUrl = url;
  if (impl_->page) impl_->page->stop();
  // None of the page shows while the notice does (the paints that follow keep its widget hidden), so
  // the engine stops working for it: its renderer's timers and frames would wake the machine all
  // the while. The next load wakes it.
  if (impl_->widget) impl_->widget->hide();
  if (impl_->page) impl_->page->rest();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(PageLoadBound::bound()).count();
  kit::log(LogLevel::Warning, "web page: no answer within %lld s, stopped: %s", static_cast<long long>(seconds),
           originOf(QUrl(QString::fromStdString(url))).c_str());
  lastLoadOutcome_ =
      std::unexpected(WebLoadFailure{kUnansweredLoadCode, "network", "the page did not answer in time", url});
  showUnansweredNotice();
  if (WebViewDelegate* d = delegate_.get()) d->webViewStoppedUnanswered(*this);
}

void WebView::showUnansweredNotice() {
  if (impl_->unanswered) return;
  const Rect area = bounds();
  auto notice = std::make_shared<View>(area);
  notice->setAutoresizingMask(Autoresizing::FlexibleSize);
  notice->setBackgroundColor(Color::white());
  const double middle = area.height() / 2;
  auto words = std::make_shared<Label>(Rect{20, middle - 70, std::max(0.0, area.width() - 40), 60});
  words->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin |
                             Autoresizing::FlexibleBottomMargin);
  words->setNumberOfLines(0);
  words->setTextAlignment(TextAlignment::Center);
  words->setText(kUnansweredNotice);
  auto retry = std::make_shared<Button>(Rect{area.width() / 2 - 50, middle, 100, 40}, ButtonType::RoundedRect);
  retry->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin |
                             Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin);
  retry->setTitle(kRetryTitle);
  retry->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this](Control&) { retryUnanswered(); });
  notice->addSubview(words);
  notice->addSubview(retry);
  addSubview(notice);
  impl_->unanswered = std::move(notice);
  setNeedsDisplay();
}

void WebView::removeUnansweredNotice() {
  impl_->unansweredUrl.reset();
  if (!impl_->unanswered) return;
  impl_->unanswered->removeFromSuperview();
  impl_->unanswered.reset();
  setNeedsDisplay();
}

bool WebView::showsUnansweredNotice() const { return impl_->unanswered != nullptr; }

bool WebView::pageIsAtRest() const { return impl_->page && impl_->page->isResting(); }

// "重试": the load the app asked for is asked for again as it was (by POST, or its HTML); a page the
// page itself went to (a link) is loaded again by its address, within the origins it already had.
void WebView::retryUnanswered() {
  if (!impl_->unansweredUrl) return;
  const std::string url = *impl_->unansweredUrl;
  const bool apps = impl_->loadIsApps && impl_->appLoad;
  removeUnansweredNotice();
  if (!apps) {
    if (impl_->page) impl_->page->load(url);
    return;
  }
  const Impl::AppLoad load = *impl_->appLoad;
  switch (load.kind) {
    case Impl::LoadKind::Get:
      loadRequest(load.url);
      break;
    case Impl::LoadKind::Post:
      loadPostRequest(load.url);
      break;
    case Impl::LoadKind::Html:
      loadHtmlString(load.html, load.url);
      break;
  }
}

// Later, once the engine's events of the moment have come: a load it announced meanwhile is the
// page's load now, and a page that closed on the refusal (off its window) is left as it closed.
// Otherwise the page shows what it showed before the refused navigation: the load has finished.
void WebView::endAfterRefusal() {
  runOnMain(lifeGuard(), [this, started = impl_->loadsStarted] {
    if (impl_->loadsStarted == started && window()) endLoad({});
  });
}

void WebView::registerPageScheme(const std::string& scheme) { webengine::addPageScheme(scheme); }

std::vector<WebCookie> WebView::cookies() {
  std::vector<WebCookie> out;
  auto engine = webengine::engine();
  if (!engine) return out;
  for (const Cookie& c : (*engine)->cookies()) out.push_back({c.name, c.value, c.domain, c.path});
  return out;
}

void WebView::deleteAllCookies(std::function<void()> done) {
  if (auto engine = webengine::engine())
    (*engine)->deleteAllCookies(std::move(done));
  else if (done)
    done();
}

void WebView::draw(Painter& painter, const Rect& dirty) {
  View::draw(painter, dirty);
  QPainter* qp = painter.impl()->painter;
  // Only the desktop window shows the native page (there is none offscreen); snapshots draw the
  // view's background alone. The widget is placed after the paint.
  auto* host = dynamic_cast<ui::ScreenHost*>(qp->device());
  // A page refused on its way elsewhere is not shown: its notice is.
  // Nor is a page stopped at its bound: its notice is.
  if (!host || refusedAddress_ || impl_->unanswered) return;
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
