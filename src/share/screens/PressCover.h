#pragma once
// A clear cover over a whole window that takes every press on it and does nothing with it. The
// share screen lays it over its window while its progress overlay ("发送中...") shows: the overlay
// itself lets touches through, and a press on the screen meanwhile (a second 分享, a network
// button, a tap beside the tablet's panel) must not act on a post that is under way. Alerts stay
// above it.
//
// The screen's way out stays live over it: a press on its close button goes through the cover, and
// the back key (Escape) takes the same way out, so a send never holds the user on the screen. Main
// thread.

#include <functional>
#include <memory>

namespace kit {
class View;
}

class PressCover {
 public:
  // The way out of the covered screen: its close button (may be null) and what leaving does.
  struct Exit {
    std::shared_ptr<kit::View> button;
    std::function<void()> leave;
  };

  PressCover() = default;
  ~PressCover();
  PressCover(const PressCover&) = delete;
  PressCover& operator=(const PressCover&) = delete;

  // Covers the window `view` is in (nothing when it is in none); again: the cover stays as it is.
  void cover(kit::View& view, Exit exit = {});
  void uncover();
  bool isCovering() const;

 private:
  std::shared_ptr<kit::View> cover_;
};
