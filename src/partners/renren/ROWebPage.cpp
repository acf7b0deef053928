/*
 * Builds, loads and stops the web view and spinner behind a dialog; build() must come before
 * load(), while the spinner calls and stop() tolerate a page not yet built.
 */
#include "partners/renren/ROWebPage.h"

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/ROWebDialog.h"

ROWebPage::~ROWebPage() {
  // The parent view may still hold the web view, so the delegate is cleared here.
  if (webView_) webView_->setDelegate(nullptr);
}

void ROWebPage::build(kit::View& parent, const kit::Rect& frame) {
  webView_ = std::make_shared<kit::WebView>(frame);
  webView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  parent.addSubview(webView_);
  indicatorView_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::WhiteLarge);
  indicatorView_->setHidesWhenStopped(true);
  indicatorView_->setCenter(webView_->center());
  parent.insertSubviewAbove(indicatorView_, webView_.get());
}

void ROWebPage::load(const std::string& url, kit::Guarded<kit::WebViewDelegate> delegate) {
  kit::log(kit::LogLevel::Info, "start load URL: %s", roUrlForLog(url).c_str());
  // Set before the request starts, so the delegate hears its first navigation.
  webView_->setDelegate(std::move(delegate));
  webView_->loadPostRequest(url);
  indicatorView_->startAnimating();
}

void ROWebPage::startSpinner() {
  if (indicatorView_) indicatorView_->startAnimating();
}

void ROWebPage::stopSpinner() {
  if (indicatorView_) indicatorView_->stopAnimating();
}

void ROWebPage::stop() {
  if (!webView_) return;
  webView_->setDelegate(nullptr);
  indicatorView_->stopAnimating();
  // The captured pointer keeps the web view alive until the deferred stop has run.
  kit::runOnMain([page = webView_] { page->stopLoading(); });
}
