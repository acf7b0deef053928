/*
 * Runs a pay or repair page in a web view and turns the address it ends at into a delegate call.
 * Navigations come to shouldStartLoad(), which sorts them with classifyPayLoad(): ordinary ones
 * load, some go to the browser, and results go to finishWith(). That method tells the delegate and
 * then closes the page through the subclass's closePage(). The flag finished_ is shared by the
 * result and failure paths and blocks further navigation once either has ended the page.
 */
#include "partners/renren/ROPayPage.h"

#include <cstdio>
#include <cstdlib>

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/ROWebDialog.h"

namespace {

// The pay pages end at "rrpay://" addresses, which the engine must put to the page's decision.
const bool rrpaySchemeRegistered = (kit::WebView::registerPageScheme("rrpay"), true);

std::optional<std::string> valueOf(const std::map<std::string, std::string>& params, const char* key) {
  const auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  return it->second;
}

std::string pathOf(const std::string& url) {
  const auto scheme = url.find("://");
  const auto start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (start == std::string::npos) return "/";
  const auto end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

ROPayLoad classifyPayLoad(const std::string& url, kit::WebNavigationType type) {
  const auto params = roUrlParameters(url);
  if (url.starts_with("rrpay://success")) return ROPayLoad::PaySuccess;
  if (url.starts_with("rrpay://error") && params.contains("code")) return ROPayLoad::PayError;
  if (pathOf(url) == kRenrenDepositPath) return ROPayLoad::OpenInBrowser;
  if (url.starts_with("rrpay://repairsuccess")) return ROPayLoad::RepairSuccess;
  if (url.starts_with("rrpay://repairerror") && params.contains("code")) return ROPayLoad::RepairError;
  return type == kit::WebNavigationType::LinkClicked ? ROPayLoad::OpenInBrowser : ROPayLoad::Load;
}

// Fills the eight fields that ROPayOrderDao::updateOrderWithRecord() uses. A parameter missing
// from the address leaves its field absent, which that update stores as NULL. The user,
// application and check code are not set here.
ROPayOrderInfo orderFromPayResult(const std::map<std::string, std::string>& params, bool repair) {
  ROPayOrderInfo order;
  order.tradingVolume = valueOf(params, "amount");
  order.orderNum = valueOf(params, "order_number");
  if (const auto ordered = valueOf(params, "orderedTime")) {
    char seconds[64];
    // Milliseconds become whole seconds, rounded to the nearest: "1325376000999" gives
    // "1325376001". Text that is not a number gives "0".
    std::snprintf(seconds, sizeof seconds, "%0.0f", std::strtod(ordered->c_str(), nullptr) / 1000.0);
    order.orderTime = seconds;
  }
  order.serialNum = valueOf(params, "bid");
  order.serverOrderStatus = valueOf(params, "serverStatus");
  order.payment = valueOf(params, "payment");
  order.payEncode = valueOf(params, "payResultEncode");
  order.payStatusCode = repair ? std::optional<std::string>("102") : valueOf(params, "payStatusCode");
  return order;
}

ROPayPage::~ROPayPage() = default;

void ROPayPage::buildWebView(kit::View& parent, const kit::Rect& frame) { page_.build(parent, frame); }

void ROPayPage::startLoading() {
  page_.load(ROUtility::generateURL(url_, params_), kit::Guarded<kit::WebViewDelegate>(this, pageLifeGuard_.token()));
}

void ROPayPage::stopWebView() { page_.stop(); }

bool ROPayPage::shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType type) {
  // Once a result is in, later navigations are refused, so they cannot bring the delegate a second
  // one.
  if (finished_) return false;
  const ROPayLoad outcome = classifyPayLoad(url, type);
  switch (outcome) {
    case ROPayLoad::Load:
      return true;
    case ROPayLoad::OpenInBrowser:
      if (kit::Application* app = kit::Application::shared()) app->openUrl(url);
      return false;
    default:
      finishWith(outcome, url);
      return false;
  }
}

void ROPayPage::finishWith(ROPayLoad outcome, const std::string& url) {
  // Set before the web view stops and the delegate runs, so a navigation arriving meanwhile is
  // already refused.
  finished_ = true;
  stopWebView();
  const auto params = roUrlParameters(url);
  const auto error = [&] {
    // A missing code or description reaches the delegate as empty text.
    return ROPayError{valueOf(params, "code").value_or(""), valueOf(params, "description").value_or("")};
  };
  if (RenrenPayDialogDelegate* d = delegate_.get()) {
    switch (outcome) {
      case ROPayLoad::PaySuccess:
        d->renrenDialogPaySuccess(*this, orderFromPayResult(params, false));
        break;
      case ROPayLoad::RepairSuccess:
        d->renrenDialogRepairSuccess(*this, orderFromPayResult(params, true));
        break;
      case ROPayLoad::PayError:
        d->renrenDialogPayError(*this, error());
        break;
      case ROPayLoad::RepairError:
        d->renrenDialogRepairError(*this, error());
        break;
      default:
        break;
    }
  }
  // Comes last because the delegate gets a reference to this page and should find it still open.
  // The page closes even when no delegate is left.
  closePage();
}

// "重试" on a page that did not answer loads it again, the spinner turning.
void ROPayPage::webViewDidStartLoad(kit::WebView&) { page_.startSpinner(); }

// The page says it did not answer and offers to retry: the page stays for it.
void ROPayPage::webViewStoppedUnanswered(kit::WebView&) { page_.stopSpinner(); }

void ROPayPage::webViewDidFinishLoad(kit::WebView&) {
  page_.stopSpinner();
  didFinishPage();
}

void ROPayPage::didFailLoad(kit::WebView&, const kit::WebLoadFailure& failure) {
  page_.stopSpinner();
  kit::log(kit::LogLevel::Warning, "pay page did not load: %s (%d)", roUrlForLog(failure.url).c_str(), failure.code);
  const ROPayError error{std::to_string(failure.code), "页面加载失败，请检查网络连接后重试"};
  // A repair page's failure is a repair error: the application hears it where it waits for one.
  if (RenrenPayDialogDelegate* d = delegate_.get()) {
    if (repair_)
      d->renrenDialogRepairError(*this, error);
    else
      d->renrenDialogPayError(*this, error);
  }
  // The dialog ends here. The full-screen page returns false, stays open and keeps finished_
  // unset, so it can load again and still deliver a result after this error.
  if (closesOnLoadFailure()) {
    finished_ = true;
    stopWebView();
    closePage();
  }
}
