// The web engine module (liblumora_webengine.so): kit::WebView's pages on Qt WebEngine, loaded by
// the kit the first time a program needs web pages (see WebEngineModule.h). Each page is a closed
// room: a private (in-memory) profile of its own, made with it and dropped after it, so that no
// worker, cache entry, kept redirect or site storage of one page reaches the next; only the cookies
// are shared, through the engine's jar (QtEngine). Links Qt only: what it needs of the kit comes
// through the Host it is given.

#include "kit/modules/WebEngineModule.h"
#include "kit/web/ClosedRoomScript.h"
#include "kit/web/EngineDoor.h"
#include "kit/web/EngineSwitches.h"

#include <QAction>
#include <QAuthenticator>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkCookie>
#include <QOpenGLContext>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

// Qt's global share context (exported by Qt GUI, declared in its private headers): what
// Qt::AA_ShareOpenGLContexts makes when it is set before the Qt application.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace kit::webengine {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string str(const QString& text) { return text.toStdString(); }
std::string str(const QByteArray& bytes) { return bytes.toStdString(); }
QByteArray bytes(const std::string& text) { return QByteArray::fromStdString(text); }

Cookie toCookie(const QNetworkCookie& c) {
  Cookie cookie{str(c.name()), str(c.value()), str(c.domain()), str(c.path())};
  if (c.expirationDate().isValid()) cookie.expires = Date{c.expirationDate().toMSecsSinceEpoch() / 1000.0};
  cookie.secure = c.isSecure();
  cookie.httpOnly = c.isHttpOnly();
  return cookie;
}

QNetworkCookie toQCookie(const Cookie& cookie) {
  QNetworkCookie c(bytes(cookie.name), bytes(cookie.value));
  c.setDomain(qs(cookie.domain));
  c.setPath(qs(cookie.path));
  if (cookie.expires)
    c.setExpirationDate(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(cookie.expires->secondsSince1970 * 1000)));
  c.setSecure(cookie.secure);
  c.setHttpOnly(cookie.httpOnly);
  return c;
}

WebNavigationType toNavigationType(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
      return WebNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted:
      return WebNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
      return WebNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload:
      return WebNavigationType::Reload;
    default:
      return WebNavigationType::Other;
  }
}

const char* domainName(QWebEngineLoadingInfo::ErrorDomain domain) {
  switch (domain) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
      return "network";
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
      return "http";
    case QWebEngineLoadingInfo::CertificateErrorDomain:
      return "certificate";
    default:
      return "other";
  }
}

// Answers the loads of the page schemes: nothing is there, so an address of theirs that the app
// lets load fails as an unknown address would.
class NoPageHandler : public QWebEngineUrlSchemeHandler {
 public:
  explicit NoPageHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::UrlNotFound); }
};

// ---- the keys a page leaves to the app ----
// The engine hands every key a page does not use to its view's parent, the desktop window, which
// makes it the app's; all but Escape, which it keeps whether the page used it or not. And the mouse's
// back button steps back through the page's history, or does nothing when there is none. Both are the
// app's back key once the page has no use for them: an Escape the page let through (its handlers
// neither cancelled it nor stopped it short of the window) and the back button with no history behind
// the page go to the desktop window as the engine's other unused keys do.

// What the app's watch on Escape reports through the page's console: unknown to the page's own
// scripts, which cannot see the world the watch runs in. A held key's repeats are reported with
// kRepeatMark after it, since the app goes back only on a press of the user's.
const QString& unusedEscapeReport() {
  static const QString report =
      QStringLiteral("lumora: unused Escape ") + QString::number(QRandomGenerator::system()->generate64(), 16);
  return report;
}
constexpr QLatin1String kRepeatMark(" repeat");

// A script of the app's own run in every main frame as its document is made, in the application's
// world: the page's scripts neither see nor reach it.
QWebEngineScript appScript(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(source);
  return script;
}

// Runs in a world of its own beside every document: sees each Escape first (capturing at the
// window), then whether it came back up to the window, and once the page's handlers are done whether
// one of them cancelled it.
QWebEngineScript unusedEscapeWatch() {
  return appScript(QStringLiteral("lumora-keys"),
                   QStringLiteral("(function () {"
                                  "  var report = '%1', reached = null;"
                                  "  window.addEventListener('keydown', function (e) {"
                                  "    if (e.key !== 'Escape') return;"
                                  "    reached = null;"
                                  "    setTimeout(function () {"
                                  "      if (reached === e && !e.defaultPrevented)"
                                  "        console.log(e.repeat ? report + '%2' : report);"
                                  "    }, 0);"
                                  "  }, true);"
                                  "  window.addEventListener('keydown', function (e) { reached = e; }, false);"
                                  "})();")
                       .arg(unusedEscapeReport(), kRepeatMark));
}

// One press sends once: a form of the page is sent at most once until that sending's load ends (the
// engine would abort the first sending for the second, or send both). A burst's second click on a
// page's own submit button lands before the answer replaces the page. Only a submit that goes is
// marked: the form's data is gathered ("formdata") once the submit event has been through every
// handler of the page uncancelled, so a submit the page cancels (a check of an empty field) or
// sends by script instead leaves the next one free. The page's scripts cannot reach the mark;
// `kFormSentReset` clears it once the load ends or the app refuses the navigation.
constexpr char kFormSentReset[] = "window.lumoraFormSent = false;";
QWebEngineScript formSentOnce() {
  return appScript(QStringLiteral("lumora-forms"),
                   QStringLiteral("(function () {"
                                  "  var submitting = null;"
                                  "  window.addEventListener('submit', function (e) {"
                                  "    if (window.lumoraFormSent) e.preventDefault();"
                                  "    else submitting = e;"
                                  "  }, true);"
                                  "  window.addEventListener('formdata', function () {"
                                  "    if (!submitting || submitting.eventPhase !== 0) return;"
                                  "    if (!submitting.defaultPrevented) window.lumoraFormSent = true;"
                                  "    submitting = null;"
                                  "  }, true);"
                                  "})();"));
}

// The mouse's back button on a page with no history behind it goes to the desktop window. Watches
// the view's widgets, which the engine replaces as the page moves between renderers.
class BackButtonHandOver final : public QObject {
 public:
  BackButtonHandOver(QWebEngineView& view, QWebEnginePage& page) : QObject(&view), view_(&view), page_(&page) {
    view.installEventFilter(this);
    for (QObject* child : view.children())
      if (child->isWidgetType()) child->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded && watched == view_) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) child->installEventFilter(this);
      return false;
    }
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (!press && event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::BackButton || !page_ || page_->action(QWebEnginePage::Back)->isEnabled()) return false;
    QWidget* desktop = view_ ? view_->parentWidget() : nullptr;
    if (press && desktop) {
      const QPointF at = desktop->mapFromGlobal(mouse->globalPosition());
      auto* handed = new QMouseEvent(QEvent::MouseButtonPress, at, mouse->globalPosition(), Qt::BackButton,
                                     Qt::BackButton, mouse->modifiers());
      // When it was pressed: a quick second press goes back no further than the first (ClickBurst).
      handed->setTimestamp(mouse->timestamp());
      QCoreApplication::postEvent(desktop, handed);
    }
    return true;
  }

 private:
  QPointer<QWebEngineView> view_;
  QPointer<QWebEnginePage> page_;
};

// ---- the page's menu ----
// The menu a right click (or the keyboard's menu key) opens on a page is the app's. The engine's own
// would go back and forward, reload (a page a log-in form answered is sent again), save the page or
// show its source (the page's secrets on disk or on screen), in English, and where the pointer is,
// past the phone's window. What the page allows of editing at that point (cut, copy, paste, select
// all) is all it offers, in Chinese, laid inside the app's window; with none of them, no menu opens.
class PageView final : public QWebEngineView {
 public:
  explicit PageView(QWidget* parent) : QWebEngineView(parent) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    QWebEngineContextMenuRequest* asked = lastContextMenuRequest();
    QWebEnginePage* shown = page();
    if (!asked || !shown) return;
    const QWebEngineContextMenuRequest::EditFlags can = asked->editFlags();
    const struct {
      QWebEngineContextMenuRequest::EditFlag flag;
      const char* title;
      QWebEnginePage::WebAction action;
    } entries[] = {{QWebEngineContextMenuRequest::CanCut, "剪切", QWebEnginePage::Cut},
                   {QWebEngineContextMenuRequest::CanCopy, "复制", QWebEnginePage::Copy},
                   {QWebEngineContextMenuRequest::CanPaste, "粘贴", QWebEnginePage::Paste},
                   {QWebEngineContextMenuRequest::CanSelectAll, "全选", QWebEnginePage::SelectAll}};
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& entry : entries) {
      if (!(can & entry.flag)) continue;
      QAction* item = menu->addAction(QString::fromUtf8(entry.title));
      QObject::connect(item, &QAction::triggered, shown,
                       [shown, action = entry.action] { shown->triggerAction(action); });
    }
    if (menu->isEmpty()) {
      delete menu;
      return;
    }
    menu->popup(insideWindow(event->globalPos(), menu->sizeHint()));
  }

 private:
  // Where a menu of `size` opening at `at` lies wholly in the app's window: beside the pointer where
  // it fits, else on the pointer's other side, else against the window's edge.
  QPoint insideWindow(QPoint at, QSize size) const {
    const QWidget* own = window();
    const QRect area(own->mapToGlobal(QPoint(0, 0)), own->size());
    const auto place = [](int from, int extent, int low, int high) {
      if (from + extent <= high) return std::max(from, low);
      if (from - extent >= low) return from - extent;
      return std::max(low, high - extent);
    };
    return {place(at.x(), size.width(), area.left(), area.left() + area.width()),
            place(at.y(), size.height(), area.top(), area.top() + area.height())};
  }
};

// The app's own script in every frame of a page, before any of the page's (kit/web/ClosedRoomScript.h).
QWebEngineScript closedRoom() {
  QWebEngineScript script;
  script.setName(QStringLiteral("lumora-closed-room"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  script.setSourceCode(QString::fromUtf8(kClosedRoomScript));
  return script;
}

// Puts every request of one page's profile to the page's events before it is sent (set on the
// profile, it sees what a page-level interceptor would miss: a worker's requests among them); a
// request made once the page has ended is blocked, and so is the script of a worker of any kind. The
// engine hands a redirect to it only once it has followed the redirect, so a redirect must be decided
// where it is asked before it is followed: a navigation's, of the page or of a frame, in
// acceptNavigationRequest. Here a followed redirect of another request (a script's) is cut off, its
// answer never reaching the page, though it has been sent.
class RequestGate final : public QWebEngineUrlRequestInterceptor {
 public:
  RequestGate(QObject* parent, PageEvents& events) : QWebEngineUrlRequestInterceptor(parent), events_(&events) {}
  void close() { events_ = nullptr; }
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    switch (info.resourceType()) {
      case QWebEngineUrlRequestInfo::ResourceTypeWorker:
      case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
      case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
        info.block(true);
        return;
      default:
        break;
    }
    const bool pageItself = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    if (!events_ || !events_->allowRequest(str(info.requestUrl().toString()), pageItself)) info.block(true);
  }

 private:
  PageEvents* events_;
};

// A private profile of one page, kept in memory: nothing of it is written to disk, and it goes with
// the page. Its HTTP cache keeps nothing, so no answer (a permanent redirect among them) outlives
// the request it answered.
QWebEngineProfile* closedRoomProfile(const std::vector<std::string>& pageSchemes) {
  // No name: off the record.
  auto* profile = new QWebEngineProfile();
  profile->setHttpCacheType(QWebEngineProfile::NoCache);
  // Addresses of unknown schemes are the app's to handle (its web view's delegate sees them
  // first); the engine hands none of them to the desktop.
  profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  // The profile's child: it lives as long as the profile.
  auto* noPage = new NoPageHandler(profile);
  for (const std::string& scheme : pageSchemes) profile->installUrlSchemeHandler(bytes(scheme), noPage);
  return profile;
}

// The console's level, for the log: a page's console says what the page wants, the user's secrets
// among it, so only its level and line reach the app's log.
const char* levelName(QWebEnginePage::JavaScriptConsoleMessageLevel level) {
  switch (level) {
    case QWebEnginePage::InfoMessageLevel:
      return "info";
    case QWebEnginePage::WarningMessageLevel:
      return "warning";
    default:
      return "error";
  }
}

// A page asks its events before each main-frame navigation; once ended it loads nothing more. It
// runs in a profile of its own (closedRoomProfile), which it takes and drops after itself.
class EnginePage final : public QWebEnginePage, public Page {
 public:
  EnginePage(PageEvents& events, QWebEngineProfile& profile, EngineDoor& door, bool roomScript,
             std::function<void(LogLevel, const std::string&)> log)
      : QWebEnginePage(&profile),
        events_(&events),
        profile_(&profile),
        door_(&door),
        secret_(QString::number(QRandomGenerator::system()->generate64(), 16) +
                QString::number(QRandomGenerator::system()->generate64(), 16)),
        log_(std::move(log)) {
    // The page's credentials at the engine's door: every connection of its profile presents them
    // once the door has asked (the engine keeps them for the profile's later connections, its peer
    // connections' included), so the door lets it reach this page's origins alone. A door of another
    // host gets nothing.
    door.admit(str(secret_), reach_);
    QObject::connect(
        this, &QWebEnginePage::proxyAuthenticationRequired, this,
        [this](const QUrl&, QAuthenticator* asked, const QString& proxyHost) {
          if (proxyHost != QLatin1String("127.0.0.1") || asked->realm() != QLatin1String(EngineDoor::kRealm)) return;
          asked->setUser(QStringLiteral("page"));
          asked->setPassword(secret_);
        });
    if (roomScript) scripts().insert(closedRoom());
    scripts().insert(unusedEscapeWatch());
    scripts().insert(formSentOnce());
    gate_ = new RequestGate(&profile, events);  // the profile's child
    profile.setUrlRequestInterceptor(gate_);
    QObject::connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
      if (!events_) return;
      const std::string address = str(info.url().toString());
      if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
        QWebEnginePage::runJavaScript(QString::fromLatin1(kFormSentReset), QWebEngineScript::ApplicationWorld);
      switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
          events_->loadStarted(address);
          break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
          events_->loadEnded(address, {});
          break;
        default:
          events_->loadEnded(address, std::unexpected(WebLoadFailure{info.errorCode(), domainName(info.errorDomain()),
                                                                     str(info.errorString()), address}));
          break;
      }
    });
  }

  void load(const std::string& address) override {
    wake();
    QWebEnginePage::load(QUrl(qs(address)));
  }
  void loadPost(const std::string& address) override {
    wake();
    QWebEnginePage::load(QWebEngineHttpRequest(QUrl(qs(address)), QWebEngineHttpRequest::Post));
  }
  void loadHtml(const std::string& html, const std::string& baseUrl) override {
    wake();
    setHtml(qs(html), QUrl(qs(baseUrl)));
  }
  void stop() override { triggerAction(QWebEnginePage::Stop); }
  void reload() override {
    wake();
    triggerAction(QWebEnginePage::Reload);
  }
  void goBack() override {
    wake();
    triggerAction(QWebEnginePage::Back);
  }

  // Frozen rather than discarded: a discarded page's renderer goes, but waking it reloads what it
  // showed last, a load of its own ahead of the one the app asks for.
  void rest() override {
    setVisible(false);  // the engine freezes no page it counts as shown
    setLifecycleState(LifecycleState::Frozen);
  }
  bool isResting() const override { return lifecycleState() != LifecycleState::Active; }
  bool canGoBack() const override { return action(QWebEnginePage::Back)->isEnabled(); }
  std::string url() const override { return str(QWebEnginePage::url().toString()); }
  void setReach(const std::vector<std::string>& origins, const std::vector<std::string>& returnAddresses,
                bool anywhere) override {
    reach_->set(origins, returnAddresses, anywhere);
  }
  std::string title() const override { return str(QWebEnginePage::title()); }

  void runJavaScript(const std::string& script, std::function<void(const std::string&)> done) override {
    QWebEnginePage::runJavaScript(qs(script), [done = std::move(done)](const QVariant& v) {
      if (!done) return;
      const bool text = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Bool || v.canConvert<double>();
      done(text && v.isValid() ? str(v.toString()) : std::string());
    });
  }

  NativeWidget* makeWidget(NativeWidget* parent) override {
    auto* view = new PageView(reinterpret_cast<QWidget*>(parent));
    view->setPage(this);
    new BackButtonHandOver(*view, *this);  // the view's child
    return reinterpret_cast<NativeWidget*>(static_cast<QWidget*>(view));
  }

  ~EnginePage() override {
    if (onEnded) onEnded();
    // Once the page is gone: the engine wants no profile to end before its pages.
    profile_->deleteLater();
  }

  void detach() override {
    events_ = nullptr;
    door_->forget(str(secret_));
    gate_->close();
    disconnect();
  }

  // Told as the page ends, before its profile goes.
  std::function<void()> onEnded;

  void end(bool later) override {
    detach();
    if (later)
      deleteLater();
    else
      delete this;
  }

 protected:
  bool acceptNavigationRequest(const QUrl& address, NavigationType type, bool isMainFrame) override {
    // A frame's navigations, redirects among them, keep to the page's origins as its requests do.
    if (!isMainFrame) return events_ && events_->allowRequest(str(address.toString()), false);
    // A redirect answers the navigation before it: it is of that one's kind.
    if (type == NavigationTypeRedirect)
      type = lastType_;
    else
      lastType_ = type;
    const bool accepted = events_ && events_->acceptNavigation(str(address.toString()), toNavigationType(type));
    // A form refused is no sending: the page may send again.
    if (!accepted)
      QWebEnginePage::runJavaScript(QString::fromLatin1(kFormSentReset), QWebEngineScript::ApplicationWorld);
    return accepted;
  }
  // A link or script asking for a new window opens nothing.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

  // An Escape the page let through goes to the desktop window, as the engine sends the keys no page
  // uses; posted, since leaving may end this page. The page's own console messages reach the log
  // by their level and line alone (the source's address may carry the page's secrets too).
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString&) override {
    const bool repeated = message == unusedEscapeReport() + kRepeatMark;
    if (message != unusedEscapeReport() && !repeated) {
      if (log_)
        log_(level == ErrorMessageLevel ? LogLevel::Info : LogLevel::Debug,
             std::string("web page: console ") + levelName(level) + " at line " + std::to_string(line));
      return;
    }
    QWebEngineView* view = QWebEngineView::forPage(this);
    if (QWidget* desktop = view ? view->parentWidget() : nullptr)
      QCoreApplication::postEvent(desktop,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), repeated));
  }

 private:
  PageEvents* events_;
  QWebEngineProfile* profile_;
  EngineDoor* door_;
  const QString secret_;
  std::shared_ptr<Reach> reach_ = std::make_shared<Reach>();
  RequestGate* gate_ = nullptr;
  std::function<void(LogLevel, const std::string&)> log_;
  NavigationType lastType_ = NavigationTypeOther;

  void wake() {
    if (lifecycleState() != LifecycleState::Active) setLifecycleState(LifecycleState::Active);
  }
};

// The engine's pages draw through OpenGL contexts that share their textures with the Qt windows'
// through one global share context. Qt makes it with the application when told to
// (Qt::AA_ShareOpenGLContexts), but the kit does not tell it: that context would load the GL driver
// at every start, for a home screen that draws without it. So it is made here, once, before the
// engine starts: no other context exists yet in the process, as Qt requires (the kit's windows draw
// without OpenGL until a page is shown in one). Where no context can be made (offscreen, a display
// without OpenGL), the engine draws its pages without one, as it would with the attribute set.
void shareOpenGLContexts() {
  if (qt_gl_global_share_context()) return;
  // Never deleted: the engine's contexts share with it to the end of the process.
  auto* context = new QOpenGLContext();
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
}

// The engine: a profile per page, and the cookies every page shares. The jar is the shared store
// the app reads and clears: it changes at once, while the engine applies each change on its own
// thread. A new page's profile starts with the jar's cookies; a cookie a page's site sets or takes
// away is the jar's change too, and the app's changes reach every open page.
class QtEngine final : public Engine {
 public:
  explicit QtEngine(const Host& host) : host_(host), door_(host.log) {
    shareOpenGLContexts();
    // The engine's sandbox cannot run for the superuser: it refuses to start unless told to go
    // without. Only then is it told, and the log says so.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
      if (host.log)
        host.log(LogLevel::Warning, "web pages run without the engine's sandbox (the process runs as root)");
    }
    // The switches (kit/web/EngineSwitches.h). No page of the app has a use for a shared worker.
    // Every connection goes through the app's door (EngineDoor.h), loopback's included, and a peer
    // connection sends no UDP. The engine finds no name itself: every name it would look up is not
    // found, the door's address aside, so that no name a page makes (a peer connection's relay, a
    // hint to look a host up or connect early) reaches a resolver; the door looks up the hosts it
    // admits. And the engine writes nothing but its fatal errors to standard error, the app's log,
    // where its lines would quote the names a page made.
    const EngineSwitches switches = engineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString(), door_.port());
    if (!switches.dropped.empty() && host.log) {
      std::string names;
      for (const std::string& name : switches.dropped) names += (names.empty() ? "" : ", ") + name;
      host.log(LogLevel::Warning, "web pages: the engine's switches that are the app's to set were left out: " + names);
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(switches.commandLine));
    // Before the first profile: the engine takes no new scheme once it runs.
    for (const std::string& scheme : host.pageSchemes) {
      QWebEngineUrlScheme pageScheme(bytes(scheme));
      pageScheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
      QWebEngineUrlScheme::registerScheme(pageScheme);
    }
  }

  Page* newPage(PageEvents& events, bool roomScript) override {
    QWebEngineProfile* profile = closedRoomProfile(host_.pageSchemes);
    auto* page = new EnginePage(events, *profile, door_, roomScript, host_.log);
    QWebEngineCookieStore* store = profile->cookieStore();
    // Heard while the page lives (it is their context).
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, page,
                     [this, profile](const QNetworkCookie& c) { added(profile, c); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, page,
                     [this, profile](const QNetworkCookie& c) { removed(profile, c); });
    held_[profile];
    for (const auto& [key, cookie] : jar_) store->setCookie(toQCookie(cookie));
    page->onEnded = [this, profile] {
      held_.erase(profile);
      tellIfEmpty();
    };
    return page;
  }

  std::vector<Cookie> cookies() override {
    std::vector<Cookie> out;
    for (const auto& [key, cookie] : jar_) out.push_back(cookie);
    return out;
  }

  void setCookie(const Cookie& cookie) override {
    jar_[keyOf(cookie)] = cookie;
    for (const auto& [profile, held] : held_) profile->cookieStore()->setCookie(toQCookie(cookie));
  }

  void deleteCookie(const Cookie& cookie) override {
    jar_.erase(keyOf(cookie));
    for (const auto& [profile, held] : held_) profile->cookieStore()->deleteCookie(toQCookie(cookie));
  }

  void deleteAllCookies(std::function<void()> done) override {
    jar_.clear();
    if (done) whenEmpty_.push_back(std::move(done));
    for (const auto& [profile, held] : held_) profile->cookieStore()->deleteAllCookies();
    tellIfEmpty();
  }

 private:
  using Key = std::tuple<std::string, std::string, std::string>;
  static Key keyOf(const Cookie& cookie) { return {cookie.name, cookie.domain, cookie.path}; }

  // A cookie a page's profile took: the jar's unless it holds it already (the jar's own, handed to
  // the profile, comes back here).
  void added(QWebEngineProfile* profile, const QNetworkCookie& c) {
    const Cookie cookie = toCookie(c);
    held_[profile].insert(keyOf(cookie));
    jar_[keyOf(cookie)] = cookie;
  }

  // A cookie a page's profile let go: gone from the jar too when it is the jar's value (a cookie
  // replaced goes before its successor comes, and the app's own replacement is already in the jar).
  void removed(QWebEngineProfile* profile, const QNetworkCookie& c) {
    const Cookie cookie = toCookie(c);
    held_[profile].erase(keyOf(cookie));
    if (auto it = jar_.find(keyOf(cookie)); it != jar_.end() && it->second.value == cookie.value) jar_.erase(it);
    tellIfEmpty();
  }

  // Those waiting for no cookie to be left, once none is: neither in the jar nor in an open page.
  void tellIfEmpty() {
    if (whenEmpty_.empty() || !jar_.empty()) return;
    for (const auto& [profile, held] : held_)
      if (!held.empty()) return;
    auto waiting = std::exchange(whenEmpty_, {});
    for (auto& fn : waiting)
      if (fn) fn();
  }

  Host host_;
  EngineDoor door_;
  std::map<Key, Cookie> jar_;
  // The open pages' profiles, with the cookies each holds as its store last told.
  std::map<QWebEngineProfile*, std::set<Key>> held_;
  std::vector<std::function<void()>> whenEmpty_;
};

}  // namespace
}  // namespace kit::webengine

extern "C" __attribute__((visibility("default"))) kit::webengine::Engine* lumora_webengine_v4(
    const kit::webengine::Host& host) {
  // Never deleted: the cookies' jar lasts to the end of the process.
  static auto* engine = new kit::webengine::QtEngine(host);
  return engine;
}
