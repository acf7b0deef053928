#include "partners/renren/ROWebDialogViewController.h"

#include "kit/ui/Application.h"

namespace {

void setPageOrientation(kit::WebView* page) {
    kit::Application* app = kit::Application::shared();
    if (!page || !app) return;
    page->evaluateJavaScript(kit::isLandscape(app->statusBarOrientation())
                                 ? "document.body.setAttribute('orientation', 90);"
                                 : "document.body.removeAttribute('orientation');",
                             {});
}

}  // namespace

ROWebDialogViewController::ROWebDialogViewController() = default;

void ROWebDialogViewController::viewDidLoad() { buildWebView(view(), fitOrientationFrame()); }

void ROWebDialogViewController::show() {
    view();
    ROBaseDialogViewController::show();
    startLoading();
}

void ROWebDialogViewController::close() {
    stopWebView();
    ROBaseDialogViewController::close();
}

void ROWebDialogViewController::updateSubviewOrientation() { setPageOrientation(webView()); }
