#pragma once
// The Renren web dialog open on a window, as the tests that drive Renren's pages look for it.

#include "kit/ui/UiFixture.h"
#include "kit/ui/View.h"
#include "partners/renren/ROWebDialogViewController.h"

namespace testsupport {

// The Renren dialog shown on `window` and not yet closed; null when there is none.
inline ROWebDialogViewController* openRenrenDialog(kit::View& window) {
  ROWebDialogViewController* found = nullptr;
  uitest::findView<kit::View>(window, [&](kit::View& v) {
    auto* dialog = dynamic_cast<ROWebDialogViewController*>(v.viewController());
    if (dialog && !dialog->isClosed()) found = dialog;
    return found != nullptr;
  });
  return found;
}

}  // namespace testsupport
