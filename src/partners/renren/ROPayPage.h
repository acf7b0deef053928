#pragma once
// What both presentations of the Renren pay page share (the pop-up ROPayDialogViewController and
// the full-screen ROPayNavigationViewController): the page loaded by POST with its parameters in
// the query, and the watch over its navigations for the "rrpay://" addresses that carry the
// outcome. The page ends with its first outcome; it knows the order it was opened for. The pay
// service's certificate is checked as for any page. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/WebView.h"
#include "partners/renren/ROWebPage.h"
#include "partners/renren/RenrenPayDelegates.h"

inline constexpr const char* kRenrenDepositPath = "/pay/main/ui/entry/deposit/payment.do";

// What the page does with one navigation.
enum class ROPayLoad { Load, OpenInBrowser, PaySuccess, PayError, RepairSuccess, RepairError };
ROPayLoad classifyPayLoad(const std::string& url, kit::WebNavigationType type);
// The order a result address carries ("orderedTime" in milliseconds, rounded to seconds).
ROPayOrderInfo orderFromPayResult(const std::map<std::string, std::string>& params, bool repair);

class ROPayPage : public kit::WebViewDelegate {
 public:
  ~ROPayPage() override;

  kit::WebView* webView() const { return page_.webView(); }
  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const std::map<std::string, std::string>& params() const { return params_; }
  void setParams(std::map<std::string, std::string> params) { params_ = std::move(params); }
  void setDelegate(kit::Guarded<RenrenPayDialogDelegate> delegate) { delegate_ = delegate; }
  // The order this page was opened for (its number decides which results count).
  const std::optional<ROPayOrderInfo>& order() const { return order_; }
  void setOrder(ROPayOrderInfo order) { order_ = std::move(order); }
  bool isFinished() const { return finished_; }
  // A repair page (its load failure is a repair error).
  bool isRepair() const { return repair_; }
  void setRepair(bool repair) { repair_ = repair; }

  bool shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType type) override;
  void webViewDidStartLoad(kit::WebView&) override;
  void webViewDidFinishLoad(kit::WebView&) override;
  void webViewStoppedUnanswered(kit::WebView&) override;
  void didFailLoad(kit::WebView&, const kit::WebLoadFailure& failure) override;

 protected:
  void buildWebView(kit::View& parent, const kit::Rect& frame);
  void startLoading();
  void stopWebView();
  virtual void closePage() = 0;
  // After a load failure: the dialog closes, the navigation page stays.
  virtual bool closesOnLoadFailure() const = 0;
  virtual void didFinishPage() {}

 private:
  void finishWith(ROPayLoad outcome, const std::string& url);

  ROWebPage page_;
  std::string url_;
  std::map<std::string, std::string> params_;
  std::optional<ROPayOrderInfo> order_;
  kit::Guarded<RenrenPayDialogDelegate> delegate_;
  bool finished_ = false;
  bool repair_ = false;
  kit::LifeGuard pageLifeGuard_;
};
