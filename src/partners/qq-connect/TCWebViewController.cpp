/*
 * Shows one web address under a spinner and passes what happens to a delegate. The address and
 * title are stored first; viewDidLoad() builds the views and starts the load, and the web view
 * then calls back here as it starts, finishes or fails. A failure is translated, kept in error_
 * and reported. The page's end, by doClose() or by disappearing, goes through tellClosed(), which
 * hands over that last error.
 */
#include "partners/qq-connect/TCWebViewController.h"

namespace {

// The engine's network codes this client tells apart.
constexpr int kEngineBlocked = -20;
constexpr int kEngineTimedOut = -7;
constexpr int kEngineConnectionTimedOut = -118;
constexpr int kEngineRefused = -102;
constexpr int kEngineNameNotResolved = -105;
constexpr int kEngineDisconnected = -106;

constexpr unsigned kFillAndFollow = kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleWidth |
                                    kit::Autoresizing::FlexibleRightMargin | kit::Autoresizing::FlexibleTopMargin |
                                    kit::Autoresizing::FlexibleHeight | kit::Autoresizing::FlexibleBottomMargin;

}  // namespace

TCWebViewController::TCWebViewController() = default;

TCWebViewController::~TCWebViewController() {
  // The web view is shared and may outlive this page, so it must not keep calling it. It is null
  // when the view never loaded.
  if (webview_) webview_->setDelegate(nullptr);
}

// Codes are compared for the "network" domain alone: -118 becomes kTimedOut and -102
// kCannotConnect, while an unlisted code ends as kUnknown. A failure of the "http" domain becomes
// kBadServerResponse whatever its code.
TencentError TCWebViewController::errorOfLoadFailure(const kit::WebLoadFailure& failure) {
  kit::Dictionary info{{"error_msg", failure.description}, {"url", failure.url}};
  if (failure.domain == "network") {
    switch (failure.code) {
      case kEngineBlocked:
        // TCWebViewKit drops this pair, so its delegate is not told of a blocked load.
        return {kWebKitErrorDomain, kWebKitFrameLoadInterrupted, info};
      case kEngineDisconnected:
        return {kTencentUrlErrorDomain, kTencentUrlNotConnected, info};
      case kEngineTimedOut:
      case kEngineConnectionTimedOut:
        return {kTencentUrlErrorDomain, TencentUrlError::kTimedOut, info};
      case kEngineRefused:
      case kEngineNameNotResolved:
        return {kTencentUrlErrorDomain, TencentUrlError::kCannotConnect, info};
      default:
        break;
    }
  }
  return {kTencentUrlErrorDomain,
          failure.domain == "http" ? TencentUrlError::kBadServerResponse : TencentUrlError::kUnknown, info};
}

void TCWebViewController::stopLoad() {
  if (webview_) webview_->stopLoading();
}

void TCWebViewController::tellClosed() {
  // Emptied before the call: a delegate that closes the window in answer makes the page disappear,
  // which leads back here and must not report a second time.
  kit::Guarded<TCWebViewControllerDelegate> delegate = std::exchange(delegate_, nullptr);
  if (TCWebViewControllerDelegate* d = delegate.get()) d->webViewControllerDidClose(*this, error_);
}

void TCWebViewController::doClose() {
  nloadCount_ = 0;
  // Set before the delegate is told, so that it already sees finished() as true.
  finished_ = true;
  tellClosed();
}

void TCWebViewController::viewDidLoad() {
  nloadCount_ = 0;
  webview_ = std::make_shared<kit::WebView>(view().bounds());
  webview_->setAutoresizingMask(kFillAndFollow);
  webview_->setDelegate(this);
  view().addSubview(webview_);
  activityIndicatorView_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  activityIndicatorView_->setAutoresizingMask(kFillAndFollow);
  activityIndicatorView_->setHidesWhenStopped(true);
  activityIndicatorView_->setCenter(webview_->center());
  // Added after the web view so that the spinner lies above it.
  view().addSubview(activityIndicatorView_);
  loadURL();
}

// Does nothing before viewDidLoad() has made the web view; an address stored by then is loaded
// from there.
void TCWebViewController::loadURL() {
  // The kit's web view never answers from a local cache for a page it is asked to load.
  if (webview_ && !requestURLStr_.empty()) webview_->loadRequest(requestURLStr_);
}

// From here on the page has no delegate: navigations are allowed and failures are just stored.
void TCWebViewController::viewDidDisappear(bool) { tellClosed(); }

bool TCWebViewController::shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType type) {
  TCWebViewControllerDelegate* delegate = delegate_.get();
  return !delegate || delegate->webViewControllerShouldStartLoad(*this, url, type);
}

void TCWebViewController::webViewDidStartLoad(kit::WebView&) {
  ++nloadCount_;
  if (activityIndicatorView_) activityIndicatorView_->startAnimating();
}

void TCWebViewController::webViewDidFinishLoad(kit::WebView& view) {
  if (activityIndicatorView_) activityIndicatorView_->stopAnimating();
  // A title set by the caller wins; the page's own is used when there is none.
  if (webTitle_.empty()) navigationItem().setTitle(view.title());
}

// The page says it did not answer and offers to retry: the page stays for it.
void TCWebViewController::webViewStoppedUnanswered(kit::WebView&) {
  if (activityIndicatorView_) activityIndicatorView_->stopAnimating();
}

void TCWebViewController::didFailLoad(kit::WebView&, const kit::WebLoadFailure& failure) {
  if (activityIndicatorView_) activityIndicatorView_->stopAnimating();
  // Kept after the report, so the delegate gets it again when the page closes, even if a later
  // load went well.
  error_ = errorOfLoadFailure(failure);
  if (TCWebViewControllerDelegate* delegate = delegate_.get()) delegate->webViewControllerDidFailLoad(*this, *error_);
}
