/*
 * Stacks three buttons of equal height and passes each tap on to the delegate. The buttons get no
 * pictures of their own, so draw supplies the look by painting the background and two separators.
 */
#include "speech/frontend/dialog/FinishListControl.h"

#include "speech/frontend/dialog/DialogArtwork.h"

FinishListControl::FinishListControl(const kit::Rect& frame, const kit::Image& backgroundImage)
    : ISRBaseView(frame), backgroundImage_(backgroundImage), listXianImage_(dialogImage("list_separator")) {
  const double w = frame.size.width, h = frame.size.height;
  addButton({0, 0, w, h / 3}, "重新说话", {}, {}, {}, [this] { onReSay(); });
  addButton({0, h / 3, w, h / 3}, "录音回放", {}, {}, {}, [this] { onResumeRecord(); });
  addButton({0, 2 * h / 3, w, h / 3}, "重新获取结果", {}, {}, {}, [this] { onReGet(); });
}

void FinishListControl::onReSay() {
  // The delegate is looked up at each tap; when there is none the tap does nothing.
  if (auto* d = delegate_.get()) d->onResay(*this);
}
void FinishListControl::onResumeRecord() {
  if (auto* d = delegate_.get()) d->onResumeRecord(*this);
}
void FinishListControl::onReGet() {
  if (auto* d = delegate_.get()) d->onGet(*this);
}

void FinishListControl::draw(kit::Painter& painter, const kit::Rect& dirty) {
  ISRBaseView::draw(painter, dirty);
  const double w = frame().size.width, h = frame().size.height;
  // The background goes first or it would cover the separators. With a height of 90 these start at
  // 30 and 60, the top edges of the second and third button, so a change to the h / 3 split
  // belongs in the constructor too.
  drawPicByImage(painter, backgroundImage_, bounds());
  drawPicByImage(painter, listXianImage_, {0, h / 3, w, 2});
  drawPicByImage(painter, listXianImage_, {0, 2 * h / 3, w, 2});
}
