#pragma once
// The fixture of the view tests: the one kit::Application of the test program (made in main before
// anything else of the kit), a fresh home, a fresh key window, instant animations, and clean alert
// and sheet logs.

#include <memory>
#include <string>

#include "kit/ui/Window.h"
#include "support/TempHome.h"

namespace uitest {

class UiTest : public testsupport::KitTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  kit::Window& window() { return *window_; }
  // An expected file under tests/: expectedPath("kit/ui/expected/app_flow.txt").
  static std::string expectedPath(const std::string& relative);
  // A file in the build tree for pictures people look at.
  static std::string outputPath(const std::string& name);

 private:
  std::shared_ptr<kit::Window> window_;
};

}  // namespace uitest

#include <functional>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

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
