#include "ui/MyWebViewController.h"

#include <utility>

#include "kit/Log.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/TabBarController.h"
#include "ui/MyBarButtonItem.h"

MyWebViewController::MyWebViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {}

MyWebViewController::~MyWebViewController() = default;

void MyWebViewController::loadView() {
  kit::ViewController::loadView();
  webview_ = std::make_shared<kit::WebView>(view().bounds());
  webview_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  // A plain page a recipe or a tip links to: no log-in, nothing of the user's; its links go anywhere.
  webview_->setCarriesNoSecret(true);
  view().addSubview(webview_);
}

void MyWebViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  webview_->setDelegate(this);
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  load();
}

void MyWebViewController::load() {
  kit::ProgressPanel::showIn(&view(), true);
  webview_->loadRequest(urlString_);
}

void MyWebViewController::goBack() {
  leaving_ = true;
  webview_->stopLoading();
  if (kit::NavigationController* nav = navigationController()) nav->popViewController(true);
}

void MyWebViewController::webViewDidFinishLoad(kit::WebView& webView) {
  webView.evaluateJavaScript(kFinishScript, [this, token = lifeGuard().token()](const std::string& title) {
    if (token.alive()) showTitle(title);
  });
}

void MyWebViewController::showTitle(const std::string& title) {
  setTitle(title);
  navigationItem().setTitle(title);
  kit::ProgressPanel::hideIn(&view(), true);
  // A page shown inside a tab shell titles the shell's item.
  kit::ViewController* parent = parentViewController();
  kit::NavigationItem& item =
      dynamic_cast<kit::TabBarController*>(parent) ? parent->navigationItem() : navigationItem();
  item.setTitleView(MyBarButtonItem::titleView(title));
}

void MyWebViewController::webViewStoppedUnanswered(kit::WebView&) {
  stoppedUnanswered_ = true;
  kit::ProgressPanel::hideIn(&view(), true);
}

void MyWebViewController::webViewDidStartLoad(kit::WebView&) {
  if (std::exchange(stoppedUnanswered_, false)) kit::ProgressPanel::showIn(&view(), true);
}

void MyWebViewController::didFailLoadWithError(kit::WebView&, const kit::Error& error) {
  if (leaving_) return;
  kit::log(kit::LogLevel::Warning, "web page failed: %s", error.describe().c_str());
  kit::ProgressPanel::hideIn(&view(), true);
  kit::AlertView::make(kLoadFailedTitle, kLoadFailedMessage, this, "取消", {kRetryButton})->show();
}

void MyWebViewController::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (buttonIndex == alert.firstOtherButtonIndex()) load();
}
