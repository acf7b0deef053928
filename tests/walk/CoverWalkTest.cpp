// What covers a screen takes the keyboard, a burst goes one step back, and Backspace is never a way
// back, on every layer of the app as the user meets it: each layer of the cover walk
// (tools/walk/CoverWalk.h: the partner log-in pages over the share screen and over 分享设置, the share
// screen's alert, the recipe's share chooser, the tablet's popovers and the log-in page in one)
// crossed with letters typed over it, Backspace twice (100 and 300 ms apart) and held (its automatic
// repeats), and Escape, the mouse's back button and the layer's own close control once, twice (100
// and 300 ms apart) and three times (150 ms apart), the keys also three times 250 ms and four times
// 200 ms apart (a burst longer than the interval: still one step); and Backspace on the screen beneath itself, once
// Return has taken the keys from its field. Keys and the pointer are handed to Qt as the window
// system hands them (PlatformEvents.h), each press stamped its gap after the first, so that the app
// times the burst asked for whatever the machine's speed. Letters and Backspace leave everything as it
// was: the layer up, and the screen beneath as typed (its share text read under whatever covers it),
// also once the layer is closed by its own close; every burst of the others, however many presses it
// has (each within one double-click interval of its first), closes the layer alone, leaving the
// screen beneath with its text. A launch serves the rows of a layer while each row ends where the
// next begins; a row that leaves anything else launches afresh, and a row that cannot reach its
// screen or layer fails, naming the step. Needs a real X display: offscreen it is skipped. The table
// of layers and rows, with each row's seconds, is printed at the end.

#include <gtest/gtest.h>

#include <QEvent>
#include <QPointF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BurstWalkFixture.h"
#include "PlatformEvents.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Window.h"
#include "support/Spin.h"
#include "walk/BurstWalk.h"
#include "walk/CoverWalk.h"
#include "walk/Walker.h"

namespace apptest {
namespace {

using walk::cover::Layer;

enum class Press { Letters, Backspace, BackspaceHeld, Escape, BackButton, Close };

struct CoverRow {
  const char* name;
  Press press;
  int times;
  int gapMs;  // from one press to the next
  // Pressed on the screen beneath with no layer over it, once Return has taken the keys from its
  // field (the share screen's text view lets go on Return): no field is focused there.
  bool onScreenBeneath = false;
};
constexpr CoverRow kCoverRows[] = {
    {"letters typed", Press::Letters, 2, 150},
    {"Backspace twice at 100 ms", Press::Backspace, 2, 100},
    {"Backspace twice at 300 ms", Press::Backspace, 2, 300},
    {"Backspace held", Press::BackspaceHeld, 1, 0},
    {"Escape once", Press::Escape, 1, 0},
    {"Escape twice at 100 ms", Press::Escape, 2, 100},
    {"Escape twice at 300 ms", Press::Escape, 2, 300},
    {"Escape three times at 150 ms", Press::Escape, 3, 150},
    {"Escape three times at 250 ms", Press::Escape, 3, 250},
    {"Escape four times at 200 ms", Press::Escape, 4, 200},
    {"back button once", Press::BackButton, 1, 0},
    {"back button twice at 100 ms", Press::BackButton, 2, 100},
    {"back button twice at 300 ms", Press::BackButton, 2, 300},
    {"back button three times at 150 ms", Press::BackButton, 3, 150},
    {"back button three times at 250 ms", Press::BackButton, 3, 250},
    {"back button four times at 200 ms", Press::BackButton, 4, 200},
    {"close clicked once", Press::Close, 1, 0},
    {"close clicked twice at 100 ms", Press::Close, 2, 100},
    {"close clicked twice at 300 ms", Press::Close, 2, 300},
    {"close clicked three times at 150 ms", Press::Close, 3, 150},
    // Last: they leave the screen beneath with no field focused, which the rows over a layer would
    // find weaker (a key let through to a field that has no focus changes nothing).
    {"Return, then Backspace twice at 100 ms on the screen beneath", Press::Backspace, 2, 100, true},
    {"Return, then Backspace held on the screen beneath", Press::BackspaceHeld, 1, 0, true},
};

// Backspace deletes in a field and does nothing else: over a layer, or on a screen with no field
// focused, it leaves everything as it was.
bool leavesAllAsItWas(Press press) {
  return press == Press::Letters || press == Press::Backspace || press == Press::BackspaceHeld;
}

// The X server's keyboard repeat as Xvfb sets it: the first repeat 660 ms after the press, then one
// each 40 ms; held 1.2 s.
constexpr int kRepeatDelayMs = 660, kRepeatEveryMs = 40, kHeldMs = 1200;

// A point of the desktop window (its points) on the screen.
QPointF onScreen(kit::Point at) { return kit::ui::ScreenHost::instance()->mapToGlobal(QPointF(at.x, at.y)); }

void key(int code, const QString& text, std::uint32_t ms) {
  walktest::keyEvent(QEvent::KeyPress, code, text, false, ms);
  walktest::keyEvent(QEvent::KeyRelease, code, text, false, ms + 30);
}

void click(QPointF at, Qt::MouseButton button, std::uint32_t ms) {
  walktest::pointerEvent(at, QEvent::MouseButtonPress, button, ms);
  walktest::pointerEvent(at, QEvent::MouseButtonRelease, button, ms + 30);
}

// Backspace held: its press, the X server's repeats (a release and a press stamped alike, marked as
// repeats) and its release, the loop turning between them as it does for a user.
void holdBackspace(std::uint32_t start) {
  const QString text = QStringLiteral("\b");
  walktest::keyEvent(QEvent::KeyPress, Qt::Key_Backspace, text, false, start);
  int at = kRepeatDelayMs;
  testsupport::spinFor(std::chrono::milliseconds(kRepeatDelayMs));
  for (; at < kHeldMs; at += kRepeatEveryMs) {
    walktest::keyEvent(QEvent::KeyRelease, Qt::Key_Backspace, text, true, start + at);
    walktest::keyEvent(QEvent::KeyPress, Qt::Key_Backspace, text, true, start + at);
    testsupport::spinFor(std::chrono::milliseconds(kRepeatEveryMs));
  }
  walktest::keyEvent(QEvent::KeyRelease, Qt::Key_Backspace, text, false, start + at);
}

class CoverWalkTest : public BurstWalkFixture {
 protected:
  std::uint32_t lastPress_ = 0;  // the platform's time of the walk's last press, or later

  // The row's presses over the layer: keys to the window with the keyboard's focus, the back button
  // over the middle of the window (the page, where one covers it), clicks on the layer's own close.
  // False when the close control could not be found.
  bool press(walk::Walker& w, const Layer& layer, const CoverRow& row) {
    std::optional<walk::burst::Target> close;
    if (row.press == Press::Close && !(close = layer.close(w))) return false;
    const QPointF pointer = onScreen(close ? close->at : w.window().bounds().center());
    if (!pastLastPress()) return false;
    const std::uint32_t start = walktest::platformNow();
    lastPress_ =
        start + static_cast<std::uint32_t>(row.press == Press::BackspaceHeld ? kHeldMs : row.gapMs * (row.times - 1));
    walktest::pointerComesTo(pointer, start);
    if (row.press == Press::BackspaceHeld) {
      holdBackspace(start);
      return true;
    }
    for (int i = 0; i < row.times; ++i) {
      if (i > 0) testsupport::spinFor(std::chrono::milliseconds(row.gapMs));
      const std::uint32_t pressed = start + static_cast<std::uint32_t>(row.gapMs * i);
      switch (row.press) {
        case Press::Letters:
          key(Qt::Key_Z, QStringLiteral("z"), pressed);
          break;
        case Press::Backspace:
          key(Qt::Key_Backspace, QStringLiteral("\b"), pressed);
          break;
        case Press::Escape:
          key(Qt::Key_Escape, QStringLiteral("\x1b"), pressed);
          break;
        case Press::BackButton:
          click(pointer, Qt::BackButton, pressed);
          break;
        case Press::Close:
          click(pointer, Qt::LeftButton, pressed);
          break;
        case Press::BackspaceHeld:
          break;
      }
    }
    return true;
  }

  // A row's presses are a burst of their own, as a user's next try is: the layer is opened again by
  // taps that go round the desktop window's press timing, so on a quick machine the row's first
  // press could otherwise fall within the double-click interval of the last row's last press at the
  // same place (its close, or Escape) and be taken as that burst's next.
  bool pastLastPress() {
    const auto interval = static_cast<std::uint32_t>(kit::doubleClickInterval().count());
    return static_cast<bool>(testsupport::spinUntil([&] { return walktest::platformNow() - lastPress_ > interval; }));
  }

  bool settled(walk::Walker& w) {
    return walk::burst::settle(w, [this] { return inFlightAtServices(); });
  }

  // Every row over one layer, as the table's lines ("ok" or what the row left instead).
  std::vector<std::string> walkLayer(const Layer& layer) {
    std::vector<std::string> lines;
    std::unique_ptr<walk::Walker> w;
    std::optional<std::string> beneath;  // what the screen beneath shows with nothing over it
    std::size_t failuresSeen = 0;
    const auto walkerFailures = [&] {
      for (; w && failuresSeen < w->failures().size(); ++failuresSeen)
        ADD_FAILURE() << layer.name << ": " << w->failures()[failuresSeen];
    };
    // A row that cannot get to what it presses on fails, saying which step stopped it (the walker's
    // failures name the step; a step that gave up without one is named here).
    const auto unreached = [&](const CoverRow& row, const std::string& what, const std::string& took) {
      const bool stepSaid = w && failuresSeen < w->failures().size();
      ADD_FAILURE() << layer.name << ", " << row.name << ": " << what
                    << (stepSaid ? "" : " (no step of the walk said why)");
      walkerFailures();
      lines.push_back(std::string(row.name) + " | FAIL: " + what + took);
    };
    for (const CoverRow& row : kCoverRows) {
      SCOPED_TRACE(layer.name + ", " + row.name);
      const auto began = std::chrono::steady_clock::now();
      const auto took = [&] {
        return " (" +
               std::to_string(
                   std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count()) +
               " s)";
      };
      if (!beneath) {
        walkerFailures();
        startFresh(layer.seed);
        w = std::make_unique<walk::Walker>(*delegate->window());
        failuresSeen = 0;
        if (!layer.beneath(*w) || !settled(*w)) {
          unreached(row, "the screen beneath not reached", took());
          continue;
        }
        beneath = walk::cover::shown(*w, layer);
      }
      if (row.onScreenBeneath) {
        key(Qt::Key_Return, QStringLiteral("\r"), walktest::platformNow());
        if (!settled(*w)) {
          unreached(row, "the screen beneath did not settle after Return", took());
          beneath.reset();
          continue;
        }
      } else if (!layer.open(*w) || !settled(*w) || !layer.shows(*w)) {
        unreached(row, "the layer did not open", took());
        beneath.reset();
        continue;
      }
      const std::string covered = walk::cover::shown(*w, layer);
      const bool staysUp = leavesAllAsItWas(row.press);
      bool done = press(*w, layer, row);
      if (done && !staysUp) done = w->waitFor(layer.name + " closes", [&] { return !layer.shows(*w); });
      done = done && settled(*w);
      const std::string got = walk::cover::shown(*w, layer), wanted = staysUp ? covered : *beneath;
      const bool ok = done && got == wanted;
      EXPECT_TRUE(ok) << layer.name << ", " << row.name << ":\n  wanted: " << wanted << "\n  got:    " << got;
      lines.push_back(std::string(row.name) + " | " + (ok ? "ok" : "FAIL: " + got) + took());
      walkerFailures();
      // The layer left up closed by one click of its own close, for the next row: the screen beneath
      // as it was before the layer came, or the row fails (a key let through that changed it).
      if (ok && staysUp && !row.onScreenBeneath) {
        const std::optional<walk::burst::Target> close = layer.close(*w);
        if (close) {
          const QPointF at = onScreen(close->at);
          if (!pastLastPress()) ADD_FAILURE() << "the platform's clock stands still";
          const std::uint32_t now = walktest::platformNow();
          lastPress_ = now;
          walktest::pointerComesTo(at, now);
          click(at, Qt::LeftButton, now);
        }
        const bool closed =
            close && w->waitFor(layer.name + " closes", [&] { return !layer.shows(*w); }) && settled(*w);
        const std::string after = closed ? walk::cover::shown(*w, layer) : std::string("(not closed)");
        if (after != *beneath) {
          ADD_FAILURE() << layer.name << ", " << row.name << ", closed by its own close:\n  wanted: " << *beneath
                        << "\n  got:    " << after;
          walkerFailures();
          lines.back() = std::string(row.name) + " | FAIL after the close: " + after + took();
          beneath.reset();
        }
      }
      if (!ok) beneath.reset();
    }
    walkerFailures();
    return lines;
  }

  void walkLayers(const std::vector<Layer>& layers) {
    std::string table;
    for (const Layer& layer : layers)
      for (const std::string& line : walkLayer(layer)) table += layer.name + " | " + line + "\n";
    std::printf("cover walk:\n%s", table.c_str());
  }
};

TEST_F(CoverWalkTest, PhonePagesTakeTheKeysAndGoOneStepABurst) { walkLayers(walk::cover::phonePageLayers()); }

TEST_F(CoverWalkTest, PhoneLayersTakeTheKeysAndGoOneStepABurst) { walkLayers(walk::cover::phoneLayers()); }

TEST_F(CoverWalkTest, TabletLayersTakeTheKeysAndGoOneStepABurst) {
  application().setOptions({.idiom = kit::Idiom::Tablet});
  walkLayers(walk::cover::tabletLayers());
}

TEST_F(CoverWalkTest, TabletPagesTakeTheKeysAndGoOneStepABurst) {
  application().setOptions({.idiom = kit::Idiom::Tablet});
  walkLayers(walk::cover::tabletPageLayers());
}

}  // namespace
}  // namespace apptest
