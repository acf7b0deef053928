#include "kit/qt/ui/ScreenHost.h"

#include <QBackingStore>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/qt/Convert.h"
#include "kit/qt/ui/Render.h"
#include "kit/qt/ui/StripAhead.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/ContentMove.h"
#include "kit/ui/AnimationClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/DesktopKeys.h"
#include "kit/ui/FirstFrame.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Keys.h"
#include "kit/ui/Responder.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

namespace kit::ui {
namespace {

ScreenHost* gHost = nullptr;
bool gLayoutQueued = false;
unsigned gPaintCount = 0;
unsigned gRedrawRequests = 0;
bool gPainting = false;
bool gAfterPaintQueued = false;
// The pixel format the window's paint draws in (its backing store's), once it has painted.
QImage::Format gPaintFormat = QImage::Format_Invalid;

StripAhead& stripAhead() {
  static StripAhead strip;
  return strip;
}

std::function<void()>& afterPaint() {
  static std::function<void()> fn;
  return fn;
}

// What waits for the window's first frame (kit::afterFirstFrame).
std::vector<std::function<void()>>& firstFrameWork() {
  static std::vector<std::function<void()>> work;
  return work;
}

LifeGuard& passGuard() {
  static LifeGuard* guard = new LifeGuard();
  return *guard;
}

double seconds(const QInputEvent* e) { return static_cast<double>(e->timestamp()) / 1000.0; }

// How many milliseconds ago the event was stamped on the monotonic clock, by which the X server stamps
// its events (wrapping at 32 bits): negative when the stamp reads ahead of it.
std::int32_t sinceStamped(const QInputEvent* e) {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(e->timestamp()));
}

// How long ago the event happened. A timestamp that reads as more than a few seconds old, or as
// ahead, is on another clock (a test's own) and counts as now.
std::chrono::milliseconds lateness(const QInputEvent* e) {
  const std::int32_t late = sinceStamped(e);
  return late >= 0 && late < 5000 ? std::chrono::milliseconds(late) : std::chrono::milliseconds(0);
}

TextInput* focusedInput() { return keys::inputTakingKeys(); }

}  // namespace

// When the event happened on the kit clock, by which a quick second press of a back key is judged.
// The clicks kit::simulate makes on a widget are stamped half a second apart however fast a test
// makes them (kit/qt/ui/WidgetInput.cpp), so a stamp may read ahead of the clock: the press happened
// then, or two made presses would make a burst. Nothing else stamps ahead; a stamp far ahead is on
// another clock, and an event with none (0) came now.
Clock::TimePoint pressedAt(const QInputEvent& e) {
  constexpr std::int32_t kMadeAheadAtMost = 10 * 60 * 1000;
  const std::int32_t since = sinceStamped(&e);
  if (e.timestamp() != 0 && since < 0 && since > -kMadeAheadAtMost)
    return kit::now() + std::chrono::milliseconds(-since);
  return kit::now() - lateness(&e);
}

// ---- hooks the views call ---------------------------------------------------------------------

void requestRedraw() {
  ++gRedrawRequests;
  stripAhead().forget();
  if (gHost) {
    gHost->update();
    gHost->lookUnderPointerSoon();
  }
}

namespace {

// The pixels that hold what is drawn in `area`: a point more on each side takes in antialiased edges.
QRect pixelsHolding(const Rect& area) {
  return QRectF(area.x(), area.y(), area.width(), area.height()).adjusted(-1, -1, 1, 1).toAlignedRect();
}

// The pixels `area` covers, wholly or in part.
QRect pixelsTouching(const Rect& area) {
  return QRectF(area.x(), area.y(), area.width(), area.height()).toAlignedRect();
}

// Sends the X server what Qt has queued for it (nothing to send offscreen).
void sendToDisplayNow() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 && x11->connection()) xcb_flush(x11->connection());
}

// The pixels wholly inside `area`.
QRect pixelsWithin(const Rect& area) {
  const QPoint topLeft(static_cast<int>(std::ceil(area.x())), static_cast<int>(std::ceil(area.y())));
  const QPoint end(static_cast<int>(std::floor(area.maxX())), static_cast<int>(std::floor(area.maxY())));
  return QRect(topLeft, end - QPoint(1, 1));
}

// Draws the strip a scroll brought into view while the X server moves the rest, just before Qt's
// paint, once the events that moved it and what they queued are handled (kit/qt/ui/StripAhead.h).
// Drawn in the paint, it would wait for the move through X shared memory: Qt waits for the server
// before it paints where it last sent from.
void drawExpectedStrip() {
  if (!gHost || !stripAhead().expecting()) return;
  // What the layout changes asks for its own redraw before the strip is drawn.
  layoutAllWindows();
  gPainting = true;
  stripAhead().drawExpected(gPaintFormat, gHost->devicePixelRatioF());
  gPainting = false;
}

}  // namespace

void requestRedraw(const Rect& screenArea) {
  ++gRedrawRequests;
  stripAhead().forgetIfTouching(pixelsHolding(screenArea));
  if (!gHost) return;
  gHost->update(pixelsHolding(screenArea));
  gHost->lookUnderPointerSoon();
}

void moveScreenArea(const Rect& screenArea, Point shift) {
  ++gRedrawRequests;
  stripAhead().forgetMoved(pixelsHolding(screenArea));
  if (!gHost) return;
  gHost->lookUnderPointerSoon();
  const QRect inner = pixelsWithin(screenArea);
  const QPoint by(static_cast<int>(std::lround(shift.x)), static_cast<int>(std::lround(shift.y)));
  const bool wholePixels = by.x() == shift.x && by.y() == shift.y;
  if (gPainting || !wholePixels || inner.width() <= std::abs(by.x()) || inner.height() <= std::abs(by.y())) {
    gHost->update(pixelsHolding(screenArea));
    return;
  }
  // Qt moves the pixels wholly inside the area and draws what came into view there, and what was
  // waiting to be drawn there where it moved to; the area's edge pixels, partly covered, are drawn
  // again. The content is clipped to the area: no pixel outside it changed, and an area on the
  // pixel grid has no edge pixel to draw (a strip alone is one rectangle, which Qt fills and clips
  // to at its fastest).
  gHost->scroll(by.x(), by.y(), inner);
  // Qt has the X server move the pixels, and holds the request until the frame is sent. Sent now,
  // the server moves them while the part that came into view is drawn ahead of the paint.
  sendToDisplayNow();
  if (const QRegion cameIntoView = QRegion(inner) - inner.translated(by);
      cameIntoView.rectCount() == 1 && gPaintFormat != QImage::Format_Invalid) {
    stripAhead().expect(cameIntoView.boundingRect());
  }
  const QRegion edge = QRegion(pixelsTouching(screenArea)) - inner;
  if (!edge.isEmpty()) gHost->update(edge);
}

unsigned redrawRequestCount() { return gRedrawRequests; }

void layoutAllWindows() {
  // Layout can ask for more layout (a view that sizes its children): settle, within a bound.
  for (int pass = 0; pass < 8; ++pass) {
    bool again = false;
    for (Window* w : Window::windows()) {
      w->layoutIfNeeded();
      again = again || w->needsLayoutPass();
    }
    if (!again) break;
  }
}

void scheduleLayoutPass() {
  if (gLayoutQueued || !hasEventLoop()) return;
  gLayoutQueued = true;
  // What the pass changes asks for its own redraw (View::layoutIfNeeded).
  runOnMain(passGuard(), [] {
    gLayoutQueued = false;
    layoutAllWindows();
  });
}

double now() {
  using namespace std::chrono;
  if (const Clock* clock = animationClock()) return duration<double>(clock->now().time_since_epoch()).count();
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

unsigned screenPaintCount() { return gPaintCount; }

void setAfterScreenPaint(std::function<void()> fn) { afterPaint() = std::move(fn); }

bool screenIsPainting() { return gPainting; }

namespace {
std::function<void(const View&, const Rect&)>& paintListener() {
  static std::function<void(const View&, const Rect&)> fn;
  return fn;
}
}  // namespace

void setScreenPaintListener(std::function<void(const View&, const Rect&)> listener) {
  paintListener() = std::move(listener);
}

const std::function<void(const View&, const Rect&)>& screenPaintListener() { return paintListener(); }

bool platformIsOffscreen() {
  static const bool offscreen = [] {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app) return QGuiApplication::platformName() == QStringLiteral("offscreen");
    return qgetenv("QT_QPA_PLATFORM") == "offscreen";
  }();
  return offscreen;
}

std::string clipboardText() { return fromQString(QGuiApplication::clipboard()->text()); }

void setClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(toQString(text)); }

void textInputFocusChanged(bool focused) {
  Keyboard::update(focused);
  if (gHost) {
    gHost->setAttribute(Qt::WA_InputMethodEnabled, focused);
    if (focused) gHost->setFocus();
    QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
  }
}

}  // namespace kit::ui

void kit::afterFirstFrame(std::function<void()> work) {
  using namespace kit::ui;
  const bool firstFrameToCome = gHost && gHost->isVisible() && gPaintCount == 0;
  if (firstFrameToCome)
    firstFrameWork().push_back(std::move(work));
  else
    runOnMain(passGuard(), std::move(work));
}

namespace kit::ui {

// ---- the desktop window ------------------------------------------------------------------------

ScreenHost::ScreenHost() {
  gHost = this;
  fitScreen();
  setWindowTitle(QStringLiteral("Lumora"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The pointer coming to rest is the user aiming: a target there then acts at once (kit/ui/ClickBurst.h).
  setMouseTracking(true);
  // A web page's widgets are the engine's, made and replaced as it pleases: the application's events
  // are where their presses can be seen.
  QCoreApplication::instance()->installEventFilter(this);
  // A change of what is shown that draws nothing yet (a window of its own made key) is looked at too.
  static const bool listening = [] {
    onShownChanged([] {
      if (gHost) gHost->lookUnderPointerSoon();
    });
    return true;
  }();
  static_cast<void>(listening);
}

ScreenHost::~ScreenHost() {
  QCoreApplication::instance()->removeEventFilter(this);
  if (gHost == this) gHost = nullptr;
}

ScreenHost* ScreenHost::instance() { return gHost; }

void ScreenHost::lookUnderPointerSoon() {
  if (lookQueued_ || !burst_.watching()) return;
  lookQueued_ = true;
  runOnMain(passGuard(), [] {
    if (!gHost) return;
    gHost->burst_.look(gHost->stampedNow());
    // What the look's own layout asks to redraw is what it has just seen.
    gHost->lookQueued_ = false;
  });
}

double ScreenHost::stampedNow() const {
  return anchorSeconds_ + std::chrono::duration<double>(std::chrono::steady_clock::now() - anchoredAt_).count();
}

void ScreenHost::anchorStamps(const QInputEvent& e) {
  anchorSeconds_ = seconds(&e) + std::chrono::duration<double>(lateness(&e)).count();
  anchoredAt_ = std::chrono::steady_clock::now();
}

void ScreenHost::fitScreen() {
  const Rect screen = Screen::bounds();
  setFixedSize(static_cast<int>(screen.width()), static_cast<int>(screen.height()));
}

bool ScreenHost::event(QEvent* e) {
  if (e->type() != QEvent::UpdateRequest) return QWidget::event(e);
  // Qt's request to paint comes after the loop's other events, and paints at once.
  drawExpectedStrip();
  const bool handled = QWidget::event(e);
  // A strip serves the paint it was drawn for alone (none came for a window not on show).
  stripAhead().forget();
  return handled;
}

void ScreenHost::paintEvent(QPaintEvent* e) {
  ++gPaintCount;
  gPainting = true;
  if (QPaintDevice* store = backingStore() ? backingStore()->paintDevice() : nullptr;
      store && store->devType() == QInternal::Image) {
    gPaintFormat = static_cast<QImage*>(store)->format();
  }
  {
    QPainter p(this);
    // What laying out changes in a strip drawn ahead is drawn here.
    layoutAllWindows();
    const QRegion rest = stripAhead().leftToDraw(e->region());
    if (!rest.isEmpty()) {
      p.save();
      // What the strip drawn ahead leaves, alone: one rectangle (a band redrawn beside the strip) is
      // filled and copied into at Qt's fastest, where the paint's region of two would send every fill
      // through spans, and those of many rows through Qt's thread pool. The strip is copied over
      // whatever is drawn in it.
      if (rest != e->region()) p.setClipRegion(rest);
      renderScreen(p, &rest);
      p.restore();
    }
    stripAhead().putInto(p);
  }
  gPainting = false;
  if (gPaintCount == 1 && !firstFrameWork().empty()) {
    runOnMain(passGuard(), [] {
      // Taken out first: the work may ask for more.
      auto work = std::exchange(firstFrameWork(), {});
      for (auto& w : work) w();
    });
  }
  if (!afterPaint() || gAfterPaintQueued) return;
  gAfterPaintQueued = true;
  runOnMain(passGuard(), [] {
    gAfterPaintQueued = false;
    if (afterPaint()) afterPaint()();
  });
}

void ScreenHost::mousePressEvent(QMouseEvent* e) { press(e, false); }

// Qt hands a double click's second press over as this alone, in the press's place.
void ScreenHost::mouseDoubleClickEvent(QMouseEvent* e) { press(e, true); }

void ScreenHost::press(QMouseEvent* e, bool platformDoubleClick) {
  const Point at{e->position().x(), e->position().y()};
  // A mouse's back button is the back key, as in a desktop browser; a quick second press finds the
  // screen it was aimed at gone, as a click's does, and goes back no further (kit/ui/BackKeyBurst.h).
  if (e->button() == Qt::BackButton) {
    keys::press(keys::Key::Back, false, pressedAt(*e));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  anchorStamps(*e);
  pressAt_ = at;
  pressSeconds_ = seconds(e);
  pressWandered_ = false;
  pressDropped_ = !burst_.pressActs(at, seconds(e), stampedNow(), platformDoubleClick);
  if (!pressDropped_) Window::dispatchScreenTouch(TouchPhase::Began, at, seconds(e), lateness(e));
  rememberFieldUnder(at);
}

void ScreenHost::rememberFieldUnder(Point at) {
  fieldAimedAt_ = nullptr;
  fieldAlive_ = {};
  Window* window = ui::touchTargetAt(at);
  const View* hit = window ? window->hitTest({at.x - window->frame().x(), at.y - window->frame().y()}) : nullptr;
  for (const View* v = hit; v; v = v->superview()) {
    if (!dynamic_cast<const TextInput*>(v)) continue;
    fieldAimedAt_ = v;
    fieldAlive_ = v->lifeGuard().token();
    return;
  }
}

void ScreenHost::focusFieldAimedAt() {
  const View* aimed = std::exchange(fieldAimedAt_, nullptr);
  if (!aimed || !fieldAlive_.alive() || focusedInput() || !aimed->isShownInWindow()) return;
  auto* field = const_cast<View*>(aimed);
  // Only where the keys would reach it: a field beneath a cover stays as it is.
  if (field->becomeFirstResponder() && focusedInput() != dynamic_cast<TextInput*>(field)) field->resignFirstResponder();
}

bool ScreenHost::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (type == QEvent::KeyPress && watched != this && watched->isWidgetType() &&
      isAncestorOf(static_cast<QWidget*>(watched))) {
    const auto& key = *static_cast<QKeyEvent*>(e);
    if (key.key() == Qt::Key_Escape && !key.isAutoRepeat() && key.timestamp() != 0) {
      pageEscapeStamp_ = key.timestamp();
      pageEscapeWidget_ = watched;
      keys::backPressTakenElsewhere(keys::Key::Escape, pressedAt(key));
    }
    return QWidget::eventFilter(watched, e);
  }
  const bool pressed = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  if (!pressed && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
    return QWidget::eventFilter(watched, e);
  if (watched == this || !watched->isWidgetType() || !isAncestorOf(static_cast<QWidget*>(watched)))
    return QWidget::eventFilter(watched, e);
  const auto& mouse = *static_cast<QMouseEvent*>(e);
  if (pressed) return !pressOnNativeWidget(mouse, type == QEvent::MouseButtonDblClick);
  if (type == QEvent::MouseButtonRelease && mouse.button() == Qt::LeftButton)
    return std::exchange(nativePressHeld_, false);
  if (type == QEvent::MouseMove && mouse.buttons() == Qt::NoButton) {
    const QPointF at = mapFromGlobal(mouse.globalPosition());
    if (mouse.timestamp() != 0) anchorStamps(mouse);
    burst_.pointerAt({at.x(), at.y()}, stampedNow());
  }
  return QWidget::eventFilter(watched, e);
}

bool ScreenHost::pressOnNativeWidget(const QMouseEvent& e, bool platformDoubleClick) {
  if (e.button() != Qt::LeftButton) return true;
  const std::pair<unsigned long long, QPointF> seen{e.timestamp(), e.globalPosition()};
  if (seen == lastNativePress_) return !nativePressHeld_;  // offered again to a widget around the first
  lastNativePress_ = seen;
  // A page's press is the page's, but under the same rule as the window's: one on what the page has
  // not shown, unchanged, for long enough (a link pressed again once the first press has sent the page
  // on) never reaches it. Either way the burst learns of it, so that once the page's click has closed
  // the page (its own 取消) or opened something, the burst's next press, on the window, acts on
  // nothing.
  const QPointF at = mapFromGlobal(e.globalPosition());
  anchorStamps(e);
  nativePressHeld_ = !burst_.pressActs({at.x(), at.y()}, seconds(&e), stampedNow(), platformDoubleClick);
  return !nativePressHeld_;
}

void ScreenHost::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) {
    if (e->timestamp() != 0) anchorStamps(*e);
    burst_.pointerAt({e->position().x(), e->position().y()}, stampedNow());
    return;
  }
  const Point to{e->position().x(), e->position().y()};
  if (pressWandered_) burst_.userMoved(to, seconds(e));  // what the drag moves is in sight
  if (!pressWandered_ && std::hypot(to.x - pressAt_.x, to.y - pressAt_.y) > kTapSlop) {
    pressWandered_ = true;
    burst_.userMoved(to, seconds(e));  // a drag is no click of a burst
    // A press that acted on nothing still drags: it begins now where it went down, and a touch that
    // wandered never taps (kit::Window), so what changed under it is only scrolled or dragged.
    if (std::exchange(pressDropped_, false)) {
      const auto since = std::chrono::milliseconds(std::lround((seconds(e) - pressSeconds_) * 1000));
      Window::dispatchScreenTouch(TouchPhase::Began, pressAt_, pressSeconds_,
                                  lateness(e) + std::max(since, std::chrono::milliseconds(0)));
    }
  }
  if (pressDropped_) return;
  Window::dispatchScreenTouch(TouchPhase::Moved, to, seconds(e));
}

void ScreenHost::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (std::exchange(pressDropped_, false)) return;
  Window::dispatchScreenTouch(TouchPhase::Ended, {e->position().x(), e->position().y()}, seconds(e));
}

void ScreenHost::wheelEvent(QWheelEvent* e) {
  const QPointF at = e->position();
  if (e->timestamp() != 0) anchorStamps(*e);
  burst_.userMoved({at.x(), at.y()}, stampedNow());  // what the wheel moves is in the user's sight
  if (!turnWheel({at.x(), at.y()}, -e->angleDelta().y() / 120.0, -e->angleDelta().x() / 120.0)) QWidget::wheelEvent(e);
}

// Tab and Shift+Tab move between the app's own fields, not between Qt's widgets (there is one).
bool ScreenHost::focusNextPrevChild(bool) { return false; }

void ScreenHost::keyPressEvent(QKeyEvent* e) {
  // Typing after a press on a field that the press did not reach goes into that field; any other
  // key (a Tab, a Return, an Escape) ends that aim.
  const QString typed = e->text();
  const bool typing = (!typed.isEmpty() && typed.at(0).isPrint() && !(e->modifiers() & ~Qt::ShiftModifier)) ||
                      e->matches(QKeySequence::Paste);
  const bool modifierAlone = e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control || e->key() == Qt::Key_Alt ||
                             e->key() == Qt::Key_Meta || e->key() == Qt::Key_AltGr;
  if (typing)
    focusFieldAimedAt();
  else if (!modifierAlone)
    fieldAimedAt_ = nullptr;
  // The desktop's editing keys, by the platform's own bindings.
  const std::pair<QKeySequence::StandardKey, keys::Key> editing[] = {{QKeySequence::SelectAll, keys::Key::SelectAll},
                                                                     {QKeySequence::Copy, keys::Key::Copy},
                                                                     {QKeySequence::Cut, keys::Key::Cut},
                                                                     {QKeySequence::Paste, keys::Key::Paste}};
  for (const auto& [standard, key] : editing) {
    if (!e->matches(standard)) continue;
    keys::press(key);
    return;
  }
  if (e->key() == Qt::Key_Backtab || (e->key() == Qt::Key_Tab && (e->modifiers() & Qt::ShiftModifier))) {
    keys::press(keys::Key::BackTab);
    return;
  }
  if (e->key() == Qt::Key_Tab && !(e->modifiers() & ~Qt::ShiftModifier)) {
    keys::press(keys::Key::Tab);
    return;
  }
  // A key held down repeats; what acts takes the user's press alone (kit/ui/Keys.h).
  const bool repeated = isRepeat(*e);
  // Keys that stand for the device (a shake) come first; a plain letter is no such key.
  if (e->modifiers() & ~Qt::ShiftModifier) {
    const QString name = QKeySequence(e->keyCombination()).toString(QKeySequence::PortableText);
    if (DesktopKeys::press(fromQString(name), repeated)) return;
  }
  switch (e->key()) {
    case Qt::Key_Backspace:
      keys::press(keys::Key::Backspace, repeated, pressedAt(*e));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      keys::press(keys::Key::Return, repeated, pressedAt(*e));
      return;
    case Qt::Key_Space:
      keys::press(keys::Key::Space, repeated, pressedAt(*e));
      return;
    case Qt::Key_Left:
      keys::press(keys::Key::Left, repeated);
      return;
    case Qt::Key_Right:
      keys::press(keys::Key::Right, repeated);
      return;
    case Qt::Key_Escape:
      keys::press(keys::Key::Escape, repeated, escapePressedAt(*e));
      return;
    case Qt::Key_Back:
      keys::press(keys::Key::Back, repeated, pressedAt(*e));
      return;
    default:
      break;
  }
  const QString text = e->text();
  if (!text.isEmpty() && text.at(0).isPrint())
    keys::type(fromQString(text));
  else
    QWidget::keyPressEvent(e);
}

Clock::TimePoint ScreenHost::escapePressedAt(const QKeyEvent& e) const {
  // The page's report comes when its process gets round to it, on a busy machine after the next
  // presses, some of them straight to this window once the page has gone: timed by its arrival, a
  // burst's press would read as a new burst. The press it reports was counted in its burst when the
  // page got it (eventFilter), so the report goes on that burst from its last press: it acts only
  // while nothing the burst did has changed what the window shows.
  if (e.timestamp() != 0 || !pageEscapeWidget_) return pressedAt(e);
  QKeyEvent stamped(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  stamped.setTimestamp(pageEscapeStamp_);
  return std::max(pressedAt(stamped), keys::lastBackPress(keys::Key::Escape));
}

void ScreenHost::keyReleaseEvent(QKeyEvent* e) {
  lastKeyRelease_ = {e->key(), e->timestamp()};
  QWidget::keyReleaseEvent(e);
}

// The X server sends each repeat of a held key as a release and a press at the same instant. Qt marks
// both as repeated when it reads them together, but a loop that reads the release before the press has
// come marks neither: the shared instant tells them all the same.
bool ScreenHost::isRepeat(const QKeyEvent& e) const {
  return e.isAutoRepeat() || (e.timestamp() != 0 && lastKeyRelease_ == std::pair{e.key(), e.timestamp()});
}

void ScreenHost::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty() || !e->preeditString().isEmpty()) focusFieldAimedAt();
  if (!e->commitString().isEmpty()) keys::type(fromQString(e->commitString()));
  keys::compose(fromQString(e->preeditString()));
}

QVariant ScreenHost::inputMethodQuery(Qt::InputMethodQuery query) const {
  TextInput* input = focusedInput();
  switch (query) {
    case Qt::ImEnabled:
      return input != nullptr;
    case Qt::ImCursorRectangle:
      if (input) {
        const Rect r = input->caretRect();
        return QRectF(r.x(), r.y(), r.width(), r.height()).toRect();
      }
      return QRect();
    default:
      return QWidget::inputMethodQuery(query);
  }
}

void ScreenHost::changeEvent(QEvent* e) {
  Application* app = Application::shared();
  if (app && e->type() == QEvent::WindowStateChange) {
    // Minimising the desktop window sends the app to the background, restoring brings it back.
    if (isMinimized())
      app->enterBackground();
    else if (app->state() == ApplicationState::Background)
      app->enterForeground();
  } else if (app && e->type() == QEvent::ActivationChange) {
    if (isActiveWindow() && app->state() == ApplicationState::Inactive)
      app->becomeActive();
    else if (!isActiveWindow() && app->state() == ApplicationState::Active)
      app->resignActive();
  }
  QWidget::changeEvent(e);
}

void ScreenHost::closeEvent(QCloseEvent* e) {
  e->accept();
  if (Application* app = Application::shared()) app->terminate(0);
}

}  // namespace kit::ui
