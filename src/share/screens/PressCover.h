#pragma once
// A clear cover over a whole window that takes every press on it and does nothing with it. The
// share screen lays it over its window while its progress overlay ("发送中...") shows: the overlay
// itself lets touches through, and a press on the screen meanwhile (a second 分享, a network
// button, the close button) must not act on a post that is under way. Alerts stay above it. Main
// thread.

#include <memory>

namespace kit {
class View;
}

class PressCover {
 public:
  PressCover() = default;
  ~PressCover();
  PressCover(const PressCover&) = delete;
  PressCover& operator=(const PressCover&) = delete;

  // Covers the window `view` is in (nothing when it is in none); again: the cover stays as it is.
  void cover(kit::View& view);
  void uncover();
  bool isCovering() const;

 private:
  std::shared_ptr<kit::View> cover_;
};
