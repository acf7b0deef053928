#pragma once
// The base of the models that drive a native Renren dialog (RODialogView): the content view, the
// title of the logo bar (none without one), whether there is a close button, and the loading box's
// text and kind. It hears the dialog appear and disappear. The dialog holds its model; the model
// only points back at its dialog.

#include <memory>
#include <string>

#include "kit/ui/View.h"

class Renren;
class RODialogView;

class RODialogModel {
 public:
  RODialogModel() = default;
  explicit RODialogModel(Renren* renren) : renren_(renren) {}
  virtual ~RODialogModel() = default;

  // The content view; a subclass makes its own.
  virtual std::shared_ptr<kit::View> dialogInternal() { return nullptr; }
  // The loading box for `tips`: a final message that fades out (wasLoaded), else a box with a
  // spinner (isLoading) and the text. Nothing without tips.
  virtual void dialogShowLoadingView();
  virtual void dialogHideLoadingView();
  virtual void dialogLoadingViewWasHidden(RODialogView&) {}
  virtual void dialogViewWillAppear() {}
  virtual void dialogViewDidAppear() {}
  virtual void dialogViewWillDisappear() {}

  Renren* renren() const { return renren_; }
  RODialogView* dialogView() const { return dialogView_; }
  void setDialogView(RODialogView* view) { dialogView_ = view; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& tips() const { return tips_; }
  void setTips(std::string tips) { tips_ = std::move(tips); }
  bool isLoading() const { return isLoading_; }
  void setIsLoading(bool on) { isLoading_ = on; }
  bool wasLoaded() const { return wasLoaded_; }
  void setWasLoaded(bool on) { wasLoaded_ = on; }
  bool closeEnable() const { return closeEnable_; }
  void setCloseEnable(bool on) { closeEnable_ = on; }

 private:
  Renren* renren_ = nullptr;  // the facade outlives its dialogs
  RODialogView* dialogView_ = nullptr;
  std::string title_;
  std::string tips_;
  bool isLoading_ = false;
  bool wasLoaded_ = false;
  bool closeEnable_ = false;
};
