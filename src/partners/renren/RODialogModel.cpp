/*
 * Turns the model's tips and flags into loading box calls on its dialog; without a dialog both
 * calls do nothing.
 */
#include "partners/renren/RODialogModel.h"

#include "partners/renren/RODialogView.h"

void RODialogModel::dialogShowLoadingView() {
  if (tips_.empty() || !dialogView_) return;
  if (wasLoaded_)
    dialogView_->loadingViewShowAndAutoHideWithTips(tips_);
  else
    dialogView_->loadingViewShow(isLoading_, tips_);
}

void RODialogModel::dialogHideLoadingView() {
  if (dialogView_) dialogView_->loadingViewHide();
}
