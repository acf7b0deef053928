#pragma once
// A native Renren dialog: a fixed-size rounded translucent panel over the key window (460 x 280 in
// landscape, 300 x 440 otherwise, on every device) with an optional blue logo bar carrying a title,
// an optional "关闭" button (closing at touch-down), the model's content view, and a loading box
// that can cover the content. It follows the interface orientation itself. Main thread only.

#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/View.h"
#include "partners/renren/RODialogModel.h"

class RODialogView : public kit::View {
 public:
  RODialogView();
  ~RODialogView() override;
  // The dialog for a model (not yet shown); the dialog holds the model.
  static std::shared_ptr<RODialogView> dialogViewWithModel(std::shared_ptr<RODialogModel> model);

  void initWithInternalView(std::shared_ptr<kit::View> internal, bool closeButton, const std::string& logoBarTitle);

  void show(bool animated);
  void dismiss(bool animated);
  void loadingViewShow(bool spinner, const std::string& tips);
  void loadingViewShowAndAutoHideWithTips(const std::string& tips);
  void loadingViewHide();

  // Holds the unshown dialog while the user logs in; then shows it (success) or lets it go.
  void waitForRenrenAuthorize();
  void didRenrenAuthorizeSuccess(bool success);

  void sizeToFitOrientation(bool transform);
  kit::AffineTransform transformForOrientation() const;
  bool shouldRotateToOrientation(kit::Orientation orientation) const;
  void deviceOrientationDidChange();
  void layoutSubviews() override;

  RODialogModel* dialogModel() const { return dialogModel_.get(); }
  kit::View* internalView() const { return internalView_.get(); }
  kit::View* logoBarView() const { return logoBarView_.get(); }
  kit::View* loadingView() const { return loadingView_.get(); }
  kit::Button* closeButton() const { return closeButton_.get(); }
  bool isShown() const { return shown_; }

 private:
  kit::View& backgroundView();
  kit::Button& makeCloseButton();
  std::shared_ptr<kit::View> logoBarViewWithTitle(const std::string& title);
  std::shared_ptr<kit::View> makeLoadingBox();
  void setContentHidden(bool hidden);
  void setVerticalFrame();
  void setHorizontalFrame();
  void layoutFrames(bool landscape);
  void removeDialog();

  std::shared_ptr<RODialogModel> dialogModel_;
  std::shared_ptr<kit::View> internalView_;
  std::shared_ptr<kit::View> backgroundView_;
  std::shared_ptr<kit::View> logoBarView_;
  std::shared_ptr<kit::View> loadingView_;
  std::shared_ptr<kit::Button> closeButton_;
  std::shared_ptr<kit::View> dialogBackgroundView_;
  std::shared_ptr<RODialogView> authorizeHold_;
  kit::Orientation orientation_ = kit::Orientation::Unknown;
  bool shown_ = false;
};
