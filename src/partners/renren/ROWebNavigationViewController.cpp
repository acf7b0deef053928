/*
 * Joins the full-screen presentation to the shared web dialog, and stops the page before the base
 * class closes.
 */
#include "partners/renren/ROWebNavigationViewController.h"

#include "partners/renren/RODialogGeometry.h"

ROWebNavigationViewController::ROWebNavigationViewController() = default;

void ROWebNavigationViewController::viewDidLoad() {
  const kit::Rect frame = view().frame();
  // The top 44 units stay free for the navigation bar: a 320 by 480 view gives a page 436 high
  // starting at y = 44.
  buildWebView(view(), {0, 44, frame.width(), frame.height() - 44});
}

void ROWebNavigationViewController::show() {
  view();
  ROBaseNavigationViewController::show();
  startLoading();
}

void ROWebNavigationViewController::close() {
  stopWebView();
  ROBaseNavigationViewController::close();
}

void ROWebNavigationViewController::updateSubviewOrientation() { RODialogGeometry::matchPageToOrientation(webView()); }

void ROWebNavigationViewController::selfChangeOption(ROBaseNavigationViewController& next) {
  next.otherChangeOption(*this);
}
