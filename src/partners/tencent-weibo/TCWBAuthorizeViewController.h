#pragma once
// The open platform's log-in page in a web view, presented modally. The service ends the log-in by
// sending the page to the redirect URI with the result in the fragment; the page never loads the
// redirect URI itself, takes a token only from that fragment ("access_token=" in it) and closes.
// A page that fails to load closes at once. When the page has gone, the delegate hears the fragment,
// or the load error, or error 101 with "TCSDKErrorCodeKey" "203" (closed with neither).

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"
#include "partners/tencent-weibo/TCWBError.h"

class TCWBAuthorizeViewController;

class TCWBAuthorizeViewControllerDelegate {
 public:
  virtual ~TCWBAuthorizeViewControllerDelegate() = default;
  virtual void authorizeDidSucceedWithAccessToken(TCWBAuthorizeViewController&, const std::string& fragment) = 0;
  virtual void authorizeDidFailuredWithError(TCWBAuthorizeViewController&, const TCWBError& error) = 0;
};

class TCWBAuthorizeViewController : public kit::ViewController, public kit::WebViewDelegate {
 public:
  TCWBAuthorizeViewController(std::string requestURLString, std::string redirectURI,
                              kit::Guarded<TCWBAuthorizeViewControllerDelegate> delegate);
  ~TCWBAuthorizeViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  unsigned supportedInterfaceOrientations() override;
  bool shouldAutorotate() override;

  bool shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType) override;
  void webViewDidStartLoad(kit::WebView&) override;
  void webViewDidFinishLoad(kit::WebView&) override;
  void webViewStoppedUnanswered(kit::WebView&) override;
  void didFailLoadWithError(kit::WebView&, const kit::Error& error) override;

  // Closes the page (the Cancel button).
  void onButtonCancel();

  const std::string& requestURLString() const { return requestURLString_; }
  const std::optional<std::string>& returnCode() const { return returnCode_; }
  kit::WebView* webView() const { return webView_.get(); }
  kit::ActivityIndicator* indicatorView() const { return indicatorView_.get(); }

  // The fragment of `url` when it is a redirect to `redirectURI` (query and fragment aside).
  static std::optional<std::string> redirectFragment(const std::string& url, const std::string& redirectURI);

 private:
  void dismiss();

  std::string requestURLString_;
  std::string redirectURI_;
  kit::Guarded<TCWBAuthorizeViewControllerDelegate> delegate_;
  std::shared_ptr<kit::WebView> webView_;
  std::shared_ptr<kit::ActivityIndicator> indicatorView_;
  std::optional<std::string> returnCode_;
  std::optional<kit::Error> err_;
  bool redirected_ = false;
  bool closing_ = false;  // dismiss() ran: a load stopped by it is no failure
  bool reported_ = false;
};
