#pragma once
// A rounded, dimmed dialog that pops up over the key window, with a close button in its top-right
// corner, following the interface orientation itself. It owns itself from show() to close(); the
// close button closes it without telling anyone. Subclasses put their content in
// fitOrientationFrame() and hear rotations in updateSubviewOrientation(). Main thread only.

#include <memory>

#include "kit/ui/Button.h"
#include "kit/ui/ViewController.h"

class ROBaseDialogViewController : public kit::ViewController {
 public:
  ROBaseDialogViewController();
  ~ROBaseDialogViewController() override;

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation) override { return true; }

  // Into the key window, popping in; from then on the dialog owns itself.
  virtual void show();
  // Fades out, stops observing and lets go of itself. Closing twice does nothing more.
  virtual void close();
  // The close button's action.
  void cancel() { close(); }
  // Called before each orientation fit; nothing here.
  virtual void updateSubviewOrientation() {}

  void sizeToFitOrientation(bool transform);
  kit::AffineTransform transformForOrientation() const;
  bool shouldRotateToOrientation(kit::Orientation orientation) const;
  void deviceOrientationDidChange();
  // The content area, in the dialog's own coordinates.
  kit::Rect fitOrientationFrame();
  static bool IsDeviceIPad();

  kit::View* backgroundView() const { return backgroundView_.get(); }
  kit::Button* cancelButton() const { return cancelButton_.get(); }
  bool isShowingKeyboard() const { return showingKeyboard_; }
  kit::Orientation fittedOrientation() const { return orientation_; }
  bool isClosed() const { return closed_; }

 private:
  void viewAnimationShow();
  void viewAnimationHide();
  void addObservers();
  void removeObservers();

  std::shared_ptr<kit::View> backgroundView_;
  std::shared_ptr<kit::Button> cancelButton_;
  bool showingKeyboard_ = false;
  kit::Orientation orientation_ = kit::Orientation::Unknown;
  bool shown_ = false;
  bool closed_ = false;
};
