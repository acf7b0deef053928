#include "partners/renren/ROWebNavigationViewController.h"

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

ROWebNavigationViewController::ROWebNavigationViewController() = default;

void ROWebNavigationViewController::viewDidLoad() {
    const kit::Rect frame = view().frame();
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

void ROWebNavigationViewController::updateSubviewOrientation() { setPageOrientation(webView()); }

void ROWebNavigationViewController::selfChangeOption(ROBaseNavigationViewController& next) {
    next.otherChangeOption(*this);
}
