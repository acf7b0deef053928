#pragma once
// A view that shows a web page: real page loading (Qt WebEngine), a decision the app makes before
// every load of the page itself and may refuse, events when a load starts, finishes or fails,
// script evaluation returning text, and the cookies all web views share, which can be cleared.
//
// Links that ask for a new window open nothing (the app rewrites such links if it wants them).
// Every web view of the process shares one private, in-memory profile. On screen the page is a
// native widget placed where the view is drawn; offscreen it loads and runs without drawing.
// Main thread only. Built in lumora_kit_web: only targets that show web pages link it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Result.h"
#include "kit/ui/Guarded.h"
#include "kit/ui/View.h"

namespace kit {

class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Other };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Asked before the page itself navigates to `url`; false refuses the load (nothing starts).
  virtual bool shouldStartLoad(WebView&, const std::string& /*url*/, WebNavigationType) { return true; }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void didFailLoadWithError(WebView&, const Error&) {}
};

struct WebCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool operator==(const WebCookie&) const = default;
};

class WebView : public View {
 public:
  explicit WebView(const Rect& frame = {});
  ~WebView() override;

  Guarded<WebViewDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<WebViewDelegate> d) { delegate_ = d; }

  void loadRequest(const std::string& url);
  void loadHtmlString(const std::string& html, const std::string& baseUrl);
  void stopLoading();
  void reload();
  void goBack();
  bool canGoBack() const;
  bool isLoading() const { return loading_; }
  // The address of the page shown (or being loaded), and its document title.
  std::string currentUrl() const;
  std::string title() const;

  // Runs `script` in the page; `done` gets its value as text on the main thread ("" for a value that
  // is no string, number or boolean), unless this view is gone by then.
  void evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done);

  // The cookies every web view shares, as the engine last reported them.
  static std::vector<WebCookie> cookies();
  // Deletes every cookie; `done` runs once the engine reports none left (or at once when none).
  static void deleteAllCookies(std::function<void()> done = {});

  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

  struct Impl;
  // Internal: the engine's callbacks.
  bool decideNavigation(const std::string& url, WebNavigationType type);
  void loadStarted(const std::string& url);
  void loadEnded(const std::string& url, bool ok);

 protected:
  void didMoveToWindow() override;

 private:
  std::unique_ptr<Impl> impl_;
  Guarded<WebViewDelegate> delegate_;
  bool loading_ = false;
};

}  // namespace kit
