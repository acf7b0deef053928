#pragma once
// The page of the QQ Connect client's web window: a web view filling the screen with a spinner,
// loading one address without the local cache; it hands every navigation question and load
// failure to its delegate (the web kit) and tells it when the page goes away, with the last error.
// Load failures of the web view become the client's error codes: a stopped load is "cancelled"
// (lumora.url -999), a load the engine broke off for a frame is "frame load interrupted"
// ("WebKitErrorDomain" 102), a missing connection -1009.

#include <memory>
#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"
#include "partners/qq-connect/TencentError.h"

class TCWebViewController;

inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr int kWebKitFrameLoadInterrupted = 102;
inline constexpr int kTencentUrlNotConnected = -1009;

class TCWebViewControllerDelegate {
 public:
  virtual ~TCWebViewControllerDelegate() = default;
  virtual void webViewControllerDidClose(TCWebViewController&, const std::optional<TencentError>& /*lastError*/) {}
  virtual void webViewControllerDidFailLoad(TCWebViewController&, const TencentError&) {}
  virtual bool webViewControllerShouldStartLoad(TCWebViewController&, const std::string& /*url*/,
                                                kit::WebNavigationType) {
    return true;
  }
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

class TCWebViewController : public kit::ViewController, public kit::WebViewDelegate {
 public:
  TCWebViewController();
  ~TCWebViewController() override;

  void stopLoad();
  // Ends the page: finished, and the delegate told once (it is forgotten after).
  void doClose();
  void loadURL();

  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation) override { return true; }

  bool shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType type) override;
  void webViewDidStartLoad(kit::WebView&) override;
  void webViewDidFinishLoad(kit::WebView&) override;
  void webViewStoppedUnanswered(kit::WebView&) override;
  void didFailLoad(kit::WebView&, const kit::WebLoadFailure& failure) override;

  // The client's error for a failed load of the web view.
  static TencentError errorOfLoadFailure(const kit::WebLoadFailure& failure);

  const std::optional<TencentError>& error() const { return error_; }
  void setError(std::optional<TencentError> error) { error_ = std::move(error); }
  kit::WebView* webview() const { return webview_.get(); }
  const std::string& webTitle() const { return webTitle_; }
  void setWebTitle(std::string title) { webTitle_ = std::move(title); }
  const std::string& requestURLStr() const { return requestURLStr_; }
  void setRequestURLStr(std::string url) { requestURLStr_ = std::move(url); }
  void setDelegate(kit::Guarded<TCWebViewControllerDelegate> delegate) { delegate_ = delegate; }
  bool finished() const { return finished_; }
  int nloadCount() const { return nloadCount_; }

 private:
  void tellClosed();

  int nloadCount_ = 0;
  std::shared_ptr<kit::WebView> webview_;
  std::shared_ptr<kit::ActivityIndicator> activityIndicatorView_;
  std::string webTitle_;
  std::string requestURLStr_;
  std::optional<TencentError> error_;
  kit::Guarded<TCWebViewControllerDelegate> delegate_;
  bool finished_ = false;
};
