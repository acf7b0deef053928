#pragma once
// The finish-more state's list: three full-width choices (speak again, play the recording back,
// fetch the result again) over a background, with separator lines. Main thread.
#include "kit/Guarded.h"
#include "speech/frontend/dialog/ISRBaseView.h"

class FinishListControl;

class FinishListControlDelegate {
 public:
  virtual ~FinishListControlDelegate() = default;
  virtual void onResay(FinishListControl&) {}
  virtual void onResumeRecord(FinishListControl&) {}
  virtual void onGet(FinishListControl&) {}
};

class FinishListControl : public ISRBaseView {
 public:
  FinishListControl(const kit::Rect& frame, const kit::Image& backgroundImage);

  void setDelegate(kit::Guarded<FinishListControlDelegate> delegate) { delegate_ = delegate; }
  void onReSay();
  void onResumeRecord();
  void onReGet();

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;

 private:
  kit::Image backgroundImage_;
  kit::Image listXianImage_;
  kit::Guarded<FinishListControlDelegate> delegate_;
};
