#pragma once
// The web view and spinner every Renren page shows: built into its parent, loaded by POST, and
// stopped and detached when the page closes, so that nothing reaches a closed page.

#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/WebView.h"

class ROWebPage {
 public:
  ROWebPage() = default;
  ROWebPage(const ROWebPage&) = delete;
  ROWebPage& operator=(const ROWebPage&) = delete;
  ~ROWebPage();

  kit::WebView* webView() const { return webView_.get(); }
  kit::ActivityIndicator* indicatorView() const { return indicatorView_.get(); }

  // Makes the web view and the spinner in `frame` and adds them to `parent`.
  void build(kit::View& parent, const kit::Rect& frame);
  // Loads `url` by POST for `delegate`, the spinner turning; the URL is logged without its secrets.
  void load(const std::string& url, kit::Guarded<kit::WebViewDelegate> delegate);
  void startSpinner();
  void stopSpinner();
  // Detaches the delegate and stops the page (on the next turn: this may run inside the engine's
  // question about a navigation).
  void stop();

 private:
  std::shared_ptr<kit::WebView> webView_;
  std::shared_ptr<kit::ActivityIndicator> indicatorView_;
};
