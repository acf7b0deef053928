#pragma once
// Who hears how a Renren web dialog ended: operate type 0 succeeded (the dialog's response holds a
// root object), 1 failed (it holds an error), 2 cancelled. Both messages are optional; the dialog
// sends only what the delegate answers. The delegate reads the response during the call: the
// dialog closes right after it.

#include "kit/LifeGuard.h"

class ROWebDialog;

inline constexpr unsigned kRODialogSucceeded = 0;
inline constexpr unsigned kRODialogFailed = 1;
inline constexpr unsigned kRODialogCancelled = 2;

class RODialogDelegate {
 public:
  enum class DialogMessage { AuthDialog, WidgetDialog };

  virtual ~RODialogDelegate() = default;
  virtual bool answersDialog(DialogMessage) const { return true; }
  virtual void authDialog(ROWebDialog& /*dialog*/, unsigned /*operateType*/) {}
  virtual void widgetDialog(ROWebDialog& /*dialog*/, unsigned /*operateType*/) {}

  const kit::LifeGuard& dialogLifeGuard() const { return dialogLifeGuard_; }

 private:
  kit::LifeGuard dialogLifeGuard_;
};
