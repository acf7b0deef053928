#pragma once
// What both presentations of a Renren web dialog share (the pop-up ROWebDialogViewController and
// the full-screen ROWebNavigationViewController): the page, its parameters, the load
// classification that recognises the redirect carrying the outcome, and the report of that outcome
// to the delegate. A log-in dialog exchanges the token for the session keys before it reports
// (on the network thread; the dialog stays up with its spinner turning meanwhile). Each dialog ends exactly once: success (0), failure (1), cancel (2), or, for a
// widget whose success carries no "flag" "success", closed silently. The navigation that ends a
// dialog is refused, so the redirect carrying the outcome never loads. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/WebView.h"
#include "partners/renren/ROWebPage.h"
#include "partners/renren/RODialogDelegate.h"
#include "partners/renren/ROResponse.h"
#include "partners/renren/ROUtility.h"

// What the dialog does with one navigation of its page.
struct ROLoadVerdict {
  enum class Action { None, Cancel, Succeed, OpenInBrowser };
  bool allow = true;
  Action action = Action::None;
  bool operator==(const ROLoadVerdict&) const = default;
};

// The classification of one navigation. `navigationPage`: the full-screen presentation, which
// ignores tapped links into its own server URL instead of opening them outside.
ROLoadVerdict classifyDialogLoad(const std::string& url, kit::WebNavigationType type, bool navigationPage,
                                 const std::string& serverURL);
// The fragment of the URL, or its query when it has none, parsed into its parameters.
std::map<std::string, std::string> roUrlParameters(const std::string& url);
// The URL as it may be logged: the value of "access_token" is hidden.
std::string roUrlForLog(const std::string& url);
// The authorisation page's address ("<OAuth host>/oauth/authorize"), and the redirect target of
// every dialog ("<widget host>/callback.html").
std::string roAuthorizeUrl();
std::string roRedirectUrl();
std::string roWidgetDialogUrl(const std::string& name);
// The session keys a log-in dialog's response carries ("session_key", "session_secret").
std::optional<ROUtility::ROSessionKeys> roDialogSessionKeys(const kit::Value& root);

class ROWebDialog : public kit::WebViewDelegate {
 public:
  ~ROWebDialog() override;

  kit::WebView* webView() const { return page_.webView(); }
  kit::ActivityIndicator* indicatorView() const { return page_.indicatorView(); }
  const std::string& serverURL() const { return serverURL_; }
  void setServerURL(std::string url) { serverURL_ = std::move(url); }
  const std::shared_ptr<ROResponse>& response() const { return response_; }
  const std::optional<std::map<std::string, std::string>>& params() const { return params_; }
  void setParams(std::map<std::string, std::string> params) { params_ = std::move(params); }
  RODialogDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(kit::Guarded<RODialogDelegate> delegate) { delegate_ = delegate; }

  bool isAuthDialog() const { return serverURL_ == roAuthorizeUrl(); }
  // The page address that show() loads (with "ua" set when there are parameters).
  std::string pageUrl();

  void dialogDidSucceed(const std::string& url);
  void dialogDidCancel();
  void dismissWithError(const ROError& error);

  // kit::WebViewDelegate
  bool shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType type) override;
  void webViewDidStartLoad(kit::WebView&) override;
  void webViewDidFinishLoad(kit::WebView&) override;
  void webViewStoppedUnanswered(kit::WebView&) override;
  void didFailLoad(kit::WebView&, const kit::WebLoadFailure& failure) override;

  const kit::LifeGuard& webLifeGuard() const { return webLifeGuard_; }

 protected:
  // Makes the web view and the spinner in `frame` and adds them to `parent`.
  void buildWebView(kit::View& parent, const kit::Rect& frame);
  // Loads the page by POST with all parameters in the query.
  void startLoading();
  // Stops the page and detaches it: nothing reaches a closed dialog.
  void stopWebView();
  virtual bool isNavigationPage() const = 0;
  virtual void closeDialog() = 0;
  virtual void didFinishPage() {}

 private:
  void report(unsigned operateType);
  void exchangeTokenThenReport(kit::Dictionary root);
  void sessionExchanged(kit::Dictionary root, const std::optional<ROUtility::ROSessionKeys>& keys);

  ROWebPage page_;
  std::string serverURL_;
  std::shared_ptr<ROResponse> response_;
  std::optional<std::map<std::string, std::string>> params_;
  kit::Guarded<RODialogDelegate> delegate_;
  bool ended_ = false;
  bool exchanging_ = false;  // the log-in's token is being exchanged: the page takes no navigation
  kit::LifeGuard webLifeGuard_;
};
