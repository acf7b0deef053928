/*
 * Joins the shared pay page logic to two kinds of container, a dialog and a full-screen page.
 * Showing runs the container's show() before loading starts; closing stops the web view before the
 * container closes.
 */
#include "partners/renren/ROPayDialogViewController.h"

#include "partners/renren/RODialogGeometry.h"

void ROPayDialogViewController::viewDidLoad() { buildWebView(view(), fitOrientationFrame()); }

void ROPayDialogViewController::show() {
  view();
  ROBaseDialogViewController::show();
  startLoading();
}

void ROPayDialogViewController::close() {
  stopWebView();
  ROBaseDialogViewController::close();
}

void ROPayDialogViewController::updateSubviewOrientation() { RODialogGeometry::matchPageToOrientation(webView()); }

void ROPayNavigationViewController::viewDidLoad() {
  const kit::Rect frame = view().frame();
  // Leaves the top 44 points free: a view 480 high gets a web view 436 high.
  buildWebView(view(), {0, 44, frame.width(), frame.height() - 44});
}

void ROPayNavigationViewController::show() {
  view();
  ROBaseNavigationViewController::show();
  startLoading();
}

void ROPayNavigationViewController::close() {
  stopWebView();
  ROBaseNavigationViewController::close();
}

void ROPayNavigationViewController::otherChangeOption(ROBaseNavigationViewController&) {
  view();
  startLoading();
}
