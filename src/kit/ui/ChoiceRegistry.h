#pragma once
// What alerts and action sheets share: showing on the overlay window one at a time, answers that
// tests queue ahead of time, the log of what was shown, and the list of those on screen (the newest
// last, the only one not hidden). One that offers a choice holds presses each time it comes into
// view (kit/ui/PressHold.h), so the second click of a double click never chooses in it.

#include <deque>
#include <memory>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"

namespace kit::ui {

template <class T, class Record>
struct ChoiceRegistry {
  std::deque<int> answers;
  std::vector<Record> log;
  std::vector<std::shared_ptr<T>> shown;
  // Whether one asks the user to choose (null: every one does); only such a one holds presses.
  bool (*offersChoice)(const T&) = nullptr;

  // Puts `view` over everything; a queued answer presses its button on the next turn of the loop.
  // One shows at a time: the newest, while the ones under it wait hidden (two drawn over each other
  // could not be read, and their dimming would add up) and come back in turn as it goes.
  void present(T& view, Record record) {
    log.push_back(std::move(record));
    auto self = std::static_pointer_cast<T>(view.shared_from_this());
    for (auto& waiting : shown) waiting->setHidden(true);
    shown.push_back(self);
    view.setFrame(overlayWindow().bounds());
    overlayWindow().addSubview(self);
    overlayChanged();
    noteShownChanged();
    comeIntoView(view);
    if (answers.empty()) return;
    const int index = answers.front();
    answers.pop_front();
    T* raw = &view;
    runOnMain(view.lifeGuard(), [raw, index] { raw->dismissWithClickedButtonIndex(index); });
  }

  void remove(T& view) {
    std::erase_if(shown, [&](auto& s) { return s.get() == &view; });
    view.removeFromSuperview();
    view.setHidden(false);
    if (!shown.empty()) {
      shown.back()->setHidden(false);
      comeIntoView(*shown.back());  // back under the pointer that pressed the one above it
    }
    overlayChanged();
    noteShownChanged();
  }

  void comeIntoView(const T& view) const {
    choiceCameIntoView(view);
    if (!offersChoice || offersChoice(view)) holdPressesAfterShowing(view);
  }

  std::vector<T*> visible() const {
    std::vector<T*> out;
    for (auto& s : shown) out.push_back(s.get());
    return out;
  }
};

}  // namespace kit::ui
