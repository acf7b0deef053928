#pragma once
// A plain web page screen: loads one address with a progress overlay until the page has loaded,
// then takes the page's title as its own. Links that ask for a new window open in this page.

#include <memory>
#include <string>

#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"

class MyWebViewController : public kit::ViewController, public kit::WebViewDelegate {
 public:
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
  void didFailLoadWithError(kit::WebView&, const kit::Error&) override {}

 private:
  void showTitle(const std::string& title);

  std::string urlString_;
  std::shared_ptr<kit::WebView> webview_;
};
