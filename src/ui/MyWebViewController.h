#pragma once
// A plain web page screen: loads one address with a progress overlay until the page has loaded,
// then takes the page's title as its own. Links that ask for a new window open in this page, and
// links to other sites are followed: the page carries nothing of the user's. A page
// that does not load takes the overlay down and says so, offering to load it again.

#include <memory>
#include <string>

#include "kit/ui/AlertView.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"

class MyWebViewController : public kit::ViewController, public kit::WebViewDelegate, public kit::AlertViewDelegate {
 public:
  static constexpr const char* kLoadFailedTitle = "网页加载失败";
  static constexpr const char* kLoadFailedMessage = "请检查网络后重试";
  static constexpr const char* kRetryButton = "重试";
  static constexpr const char* kNibName = "MyWebViewController";
  // Clears every link's target, so that links open here, and yields the document's title.
  static constexpr const char* kFinishScript =
      "try {var a = document.getElementsByTagName('a'); for (var i = 0; i < a.length; ++i) { "
      "a[i].setAttribute('target', '');}}catch (e){}; document.title";

  explicit MyWebViewController(std::string nibName = kNibName);
  ~MyWebViewController() override;

  const std::string& urlString() const { return urlString_; }
  void setUrlString(std::string url) { urlString_ = std::move(url); }
  kit::WebView& webview() { return *webview_; }

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override { return o == kit::Orientation::Portrait; }
  void goBack();

  void webViewDidFinishLoad(kit::WebView& webView) override;
  void didFailLoadWithError(kit::WebView&, const kit::Error& error) override;
  // A page that did not answer says so with "重试" in its place: the overlay goes, and comes back
  // with the retry's load.
  void webViewStoppedUnanswered(kit::WebView&) override;
  void webViewDidStartLoad(kit::WebView&) override;
  // "重试" loads the page again.
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

 private:
  void showTitle(const std::string& title);
  void load();

  std::string urlString_;
  std::shared_ptr<kit::WebView> webview_;
  bool stoppedUnanswered_ = false;
  bool leaving_ = false;  // the user went back: a load stopped on the way out is no failure
};
