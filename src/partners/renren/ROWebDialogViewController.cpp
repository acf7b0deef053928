/*
 * Joins the pop-up presentation to the shared web dialog, building the page in the orientation's
 * frame.
 */
#include "partners/renren/ROWebDialogViewController.h"

#include "partners/renren/RODialogGeometry.h"

ROWebDialogViewController::ROWebDialogViewController() = default;

void ROWebDialogViewController::viewDidLoad() { buildWebView(view(), fitOrientationFrame()); }

void ROWebDialogViewController::show() {
  // The page must be built before startLoading(), which uses the web view without a null check.
  view();
  ROBaseDialogViewController::show();
  startLoading();
}

void ROWebDialogViewController::close() {
  stopWebView();
  ROBaseDialogViewController::close();
}

void ROWebDialogViewController::updateSubviewOrientation() { RODialogGeometry::matchPageToOrientation(webView()); }
