#pragma once
// The fixtures of every test that shows screens, on the one kit::Application of the test program
// (made in main before anything else of the kit).
//   UiStateTest: a fresh home and the kit's UI state reset around each test: instant animations,
//     no queued alert or sheet answers, empty shown-logs, no drafts kept, the status bar shown; afterwards no first
//     responder, no alert, sheet or progress overlay left on screen, and the screen registrations
//     the test made (kit::ScreenFactory) removed again. Tests whose screens make their own window
//     (the app's) derive from it.
//   UiTest: the same with a fresh key window of the test's own.

#include <map>
#include <memory>
#include <string>

#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Window.h"
#include "support/TempHome.h"

namespace uitest {

class UiStateTest : public testsupport::KitTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Answers whatever alert, sheet or progress overlay is still shown (with its cancel button) and
  // takes the toasts off the screen.
  static void dismissOverlays();
  // Whether a success or error notice with `text` was shown during this test.
  static bool hudFinishedWith(const std::string& text);

 private:
  std::map<std::string, kit::ScreenFactory::Maker> screensBefore_;
};

class UiTest : public UiStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  kit::Window& window() { return *window_; }
  // An expected file under tests/: expectedPath("kit/ui/expected/app_flow.txt").
  static std::string expectedPath(const std::string& relative);
  // A file in the build tree for pictures people look at (several runs at once may write it).
  static std::string outputPath(const std::string& name);
  // A file of this test's own for pictures the test reads back.
  std::string scratchPath(const std::string& name) { return (home().path() / name).string(); }

 private:
  std::shared_ptr<kit::Window> window_;
};

}  // namespace uitest

#include <functional>

#include "kit/ui/ActionSheet.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Simulate.h"
#include "support/PastDoubleClick.h"

namespace uitest {

// The first view of type T under `root` (depth first, `root` included) that `pred` accepts.
template <class T>
T* findView(kit::View& root, const std::function<bool(T&)>& pred = {}) {
  if (auto* t = dynamic_cast<T*>(&root); t && (!pred || pred(*t))) return t;
  for (auto& child : root.subviews())
    if (T* found = findView<T>(*child, pred)) return found;
  return nullptr;
}

inline kit::Label* findLabel(kit::View& root, const std::string& text) {
  return findView<kit::Label>(root, [&](kit::Label& l) { return l.text() == text; });
}

inline kit::Button* findButton(kit::View& root, const std::string& title) {
  return findView<kit::Button>(root, [&](kit::Button& b) { return b.currentTitle() == title; });
}

// Taps the button titled `title` of the one action sheet on screen, as a user would, once the sheet
// takes presses (past the double-click interval after it appeared); false when no single sheet is up
// or the button cannot be tapped.
inline bool tapSheetButton(const std::string& title) {
  const auto sheets = kit::ActionSheet::visibleSheets();
  if (sheets.size() != 1 || !testsupport::pastDoubleClick()) return false;
  kit::simulate::layoutAll();
  kit::Button* button = findButton(*sheets[0], title);
  return button && kit::simulate::tap(*button);
}

}  // namespace uitest

#include <ostream>

namespace kit {
// Readable gtest output for geometry.
inline void PrintTo(const Size& s, std::ostream* os) { *os << "{" << s.width << " x " << s.height << "}"; }
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << " " << r.width() << " x " << r.height() << ")";
}
}  // namespace kit
