/*
 * Takes an order from its making through a web payment page to a checked result, and repairs
 * stored orders the same way. A submitted order goes straight to the page when the session is
 * valid; otherwise it is parked, the user logs in, and the log-in's outcome opens the page.
 * Results come back through the page callbacks and reach the delegate as a success only after
 * their digest matches. With local memory on, orders are also stored with a check code that must
 * still match before a repair. The pay status is shared by all instances, and initPayWithRenren
 * must run first because the rest relies on the facade and secret it sets.
 */
#include "partners/renren/RenrenPay.h"

#include <cstdio>
#include <ctime>
#include <random>

#include "kit/Clock.h"
#include "kit/CookieStore.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "partners/renren/ROCheckDialogViewController.h"
#include "partners/renren/ROPayDialogViewController.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/ROWebDialogViewController.h"
#include "partners/renren/ROWebNavigationViewController.h"
#include "partners/renren/Renren.h"
#include "partners/renren/RenrenSettings.h"

namespace {

// One status for the whole process. 0 means nobody has asked yet; only the closed value stops a
// submission, so payments go ahead while the answer is pending.
int gPayStatus = 0;
constexpr int kPayStatusAsking = 2, kPayStatusClosed = 1, kPayStatusOpen = 3;

std::string submitOrderUrl() { return renren::settings::graphBaseUrl.string() + "/spay/iphone/test/submitOrder"; }
std::string fixOrderUrl() { return renren::settings::graphBaseUrl.string() + "/spay/iphone/test/fixOrder"; }

// The current local time in a strftime format ("%H%M%S").
std::string localTime(const char* format) {
  const std::time_t now = static_cast<std::time_t>(kit::secondsSince1970());
  std::tm local{};
  localtime_r(&now, &local);
  // The result must fit in 31 characters plus the terminator, since strftime leaves the buffer
  // unspecified otherwise. The formats used here give 6 and 10.
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// A digest piece: absent fields are written as the platform wrote a missing object.
std::string piece(const std::optional<std::string>& value) { return value.value_or("(null)"); }

// Absent and empty count alike here, so neither is sent as a page parameter. Digests differ:
// piece() writes an absent field as "(null)" but an empty one as nothing.
bool hasText(const std::optional<std::string>& value) { return value && !value->empty(); }

void alert(const std::string& title, const std::string& message, const std::string& button) {
  kit::AlertView::make(title, message, nullptr, button)->show();
}

}  // namespace

int RenrenPay::payStatus() { return gPayStatus; }
void RenrenPay::setPayStatus(int status) { gPayStatus = status; }

// Others may share the request, so dropping the pointer alone might not stop it.
RenrenPay::~RenrenPay() {
  if (payRequest_) payRequest_->cancel();
}

// payDao_ exists only with local memory, and a null payDao_ is how the other methods know that
// orders are not stored. The facade is not owned. Facade and secret must be set before the status
// request, which signs with both.
void RenrenPay::initPayWithRenren(Renren* renren, std::string secretKey, bool localMem) {
  if (localMem) payDao_ = std::make_unique<ROPayOrderDao>();
  renren_ = renren;
  appSecret_ = std::move(secretKey);
  // The status moves on before the request goes out, so a second module made meanwhile does not
  // ask again.
  if (gPayStatus == 0) {
    gPayStatus = kPayStatusAsking;
    checkAppPayStatus();
  }
  isTest_ = false;
}

// The time is taken once, because the text sent and the text hashed must be the same; a second
// reading could fall in the next second. For app id "1234" at 09:30:05 the digest covers
// "1234093005" followed by the secret. The answer arrives in requestDidLoad.
void RenrenPay::checkAppPayStatus() {
  const std::string time = localTime("%H%M%S");
  ROParams params{{"app_id", renren_->appId()},
                  {"time", time},
                  {"app_encode", ROUtility::md5HexDigest(renren_->appId() + time + appSecret_)}};
  payRequest_ = renren_->openUrl(renren::settings::graphBaseUrl.string() + "/spay/appStatus", std::move(params), "POST",
                                 kit::Guarded<RORequestDelegate>(this));
}

void RenrenPay::requestDidLoad(RORequest&, const kit::Value& result) {
  const kit::Value* codes = result.find("payStatusCodes");
  const kit::Array* list = codes ? codes->asArray() : nullptr;
  // Only the first code counts. [203] closes payments, [200] leaves them open, and a missing or
  // empty list reads as 0, which also means open.
  const long long first = list && !list->empty() ? roIntegerValue(list->front()) : 0;
  gPayStatus = first >= 201 && first <= 205 ? kPayStatusClosed : kPayStatusOpen;
}

void RenrenPay::requestDidFailWithROError(RORequest&, const ROError& error) {
  // The status stays "being asked", which does not stop payments.
  alert("错误提示", error.localizedDescription(), "确定");
}

// The number is "1", up to four characters of the app id, month to second, and four random digits.
// App id "123456" on 5 March at 14:07:09 with a draw of 42 gives "1123403051407090042". Without
// local memory there is nothing to compare with, so the first draw is returned.
std::string RenrenPay::getOrderNumber() {
  static std::mt19937 random{std::random_device{}()};
  for (;;) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04u", static_cast<unsigned>(random() % 10000));
    std::string number = "1" + renren_->appId().substr(0, 4) + localTime("%m%d%H%M%S") + tail;
    // A number already stored would replace that order: draw again.
    if (!payDao_ || !payDao_->getOrderWithOrderNum(number)) return number;
  }
}

// Takes the text between the first and second dash, or up to the end when there is no second one:
// "abc-123-xyz" has dashes at 3 and 7, so three characters from 4 give "123". Without a dash the
// result is empty, which callers treat as no user id.
std::string RenrenPay::userIdFromToken() const {
  const std::string& token = renren_->accessToken();
  const auto dash = token.find('-');
  if (dash == std::string::npos) return {};
  const auto end = token.find('-', dash + 1);
  return token.substr(dash + 1, end == std::string::npos ? std::string::npos : end - dash - 1);
}

// An empty number gives nullopt, which the submit methods accept and only log, so the two calls
// can be chained without a test between them.
std::optional<ROPayOrderInfo> RenrenPay::makePayOrderWithOrderNum(const std::string& orderNum, int amount,
                                                                  const std::string& description,
                                                                  const std::string& payment) {
  if (orderNum.empty()) {
    kit::logText(kit::LogLevel::Warning, "makePayOrder------orderNum is nil or empty!!!");
    return std::nullopt;
  }
  ROPayOrderInfo order;
  order.appID = renren_->appId();
  order.tradingVolume = std::to_string(amount);
  order.orderNum = orderNum;
  char seconds[32];
  // Rounds to whole seconds: 1700000000.6 becomes "1700000001". The same text is later hashed and
  // sent, so it is formatted just once.
  std::snprintf(seconds, sizeof seconds, "%0.0f", kit::secondsSince1970());
  order.orderTime = seconds;
  // With no id in the token the field stays unset and enters the digests as "(null)". An order
  // parked for a log-in gets its id filled in afterwards.
  if (const std::string uid = userIdFromToken(); !uid.empty()) order.userID = uid;
  order.description = description;
  // An order starts out marked as failed, and completeResult does not copy this field from a
  // result.
  order.localOrderStatus = "订单失败";
  order.payment = payment;
  return order;
}

// Written by storeOrder and compared by renrenRepairOrder. Changing the fields, their order or the
// secret makes the codes already stored stop matching, so those orders could no longer be
// repaired. Time, payment and status are not covered and may change freely.
std::string RenrenPay::makeOrderCheckCode(const ROPayOrderInfo& order) const {
  return ROUtility::md5HexDigest(piece(order.userID) + piece(order.appID) + piece(order.orderNum) +
                                 piece(order.tradingVolume) + piece(order.description) + appSecret_);
}

// Must be built exactly as the service builds payEncode, including the fixed "true" after the test
// flag. A non-test order without a user id starts "falsetrue(null)". The key at the end is the pay
// password, not the app secret used by the other digests.
std::string RenrenPay::getPayResultEncodeWithOrder(const ROPayOrderInfo& order,
                                                   const std::string& appPayPassword) const {
  return ROUtility::md5HexDigest(piece(order.isTestOrder) + "true" + piece(order.userID) + piece(order.appID) +
                                 piece(order.orderNum) + piece(order.tradingVolume) + appPayPassword);
}

// The digest covers the app id, order number and order time, and the time is sent again as
// submitTime. Fields without text are left out of the parameters, yet an absent one still counts
// as "(null)" in the digest.
std::map<std::string, std::string> RenrenPay::prepareSubmitUrlParams(const ROPayOrderInfo& order) {
  std::map<std::string, std::string> params{
      {"app_id", renren_->appId()},
      {"app_encode",
       ROUtility::md5HexDigest(renren_->appId() + piece(order.orderNum) + piece(order.orderTime) + appSecret_)},
      {"access_token", renren_->accessToken()}};
  if (hasText(order.tradingVolume)) params["amount"] = *order.tradingVolume;
  if (hasText(order.orderTime)) params["submitTime"] = *order.orderTime;
  if (hasText(order.orderNum)) params["order_number"] = *order.orderNum;
  if (hasText(order.description)) params["descr"] = *order.description;
  if (hasText(order.payment)) params["payment"] = *order.payment;
  return params;
}

// Signs a different set of fields from a submission, under fix_encode. The user id enters the
// digest but is not sent as a parameter of its own, and fix_time is the time the order was made,
// not the time of the repair.
std::map<std::string, std::string> RenrenPay::prepareRepairUrlParams(const ROPayOrderInfo& order) {
  std::map<std::string, std::string> params{
      {"app_id", renren_->appId()},
      {"access_token", renren_->accessToken()},
      {"fix_encode", ROUtility::md5HexDigest(piece(order.userID) + piece(order.appID) + piece(order.orderNum) +
                                             piece(order.tradingVolume) + piece(order.orderTime) + appSecret_)}};
  if (hasText(order.tradingVolume)) params["amount"] = *order.tradingVolume;
  if (hasText(order.orderNum)) params["order_number"] = *order.orderNum;
  if (hasText(order.orderTime)) params["fix_time"] = *order.orderTime;
  return params;
}

void RenrenPay::submitPayOrderWithOrder(const std::optional<ROPayOrderInfo>& order,
                                        std::vector<std::string> permissions,
                                        kit::Guarded<RenrenPayDelegate> delegate) {
  // A missing order leaves the current delegate in place, and the new one is not told.
  if (!order) return kit::logText(kit::LogLevel::Warning, "submitPayOrder------order is nil!!!");
  submit(order, std::move(permissions), delegate, false);
}

void RenrenPay::submitPayOrderInNavigationWithOrder(const std::optional<ROPayOrderInfo>& order,
                                                    std::vector<std::string> permissions,
                                                    kit::Guarded<RenrenPayDelegate> delegate) {
  if (!order) return kit::logText(kit::LogLevel::Warning, "submitPayOrderInNavigation------order is nil!!!");
  submit(order, std::move(permissions), delegate, true);
}

void RenrenPay::submit(const std::optional<ROPayOrderInfo>& order, std::vector<std::string> permissions,
                       kit::Guarded<RenrenPayDelegate> delegate, bool navigation) {
  delegate_ = delegate;
  // A closed status is shown to the user only: the delegate gets no failure and the order is
  // neither parked nor stored. Test mode passes regardless.
  if (gPayStatus == kPayStatusClosed && !isTest_) return alert("错误提示", "支付状态错误", "ok");
  if (!renren_->isSessionValid()) {
    // There is one waiting place, so a second submission before the log-in ends replaces the first
    // order. authDialog takes it up from here.
    tempOrder_ = order;
    authorizationWithPermisson(permissions, navigation);
    return;
  }
  ROPayOrderInfo pending = *order;
  // Set before the page gets the order, because the flag is part of the digest that the result is
  // later checked against.
  pending.isTestOrder = isTest_ ? "true" : "false";
  if (navigation) {
    // showPayPage makes a full-screen page only when it has one to replace, so the first one is
    // built here.
    auto page = std::make_shared<ROPayNavigationViewController>();
    page->setParams(prepareSubmitUrlParams(pending));
    page->setDelegate(asPageDelegate());
    page->setUrl(submitOrderUrl());
    page->setOrder(pending);
    page->show();
  } else {
    showPayPage(pending, false, nullptr);
  }
  // Stored when submitted rather than when paid, so an order whose result never arrives is still
  // in the local list and can be repaired from there.
  storeOrder(pending);
}

// The repair flag picks parameters and address together, as each address goes with its own digest.
// Callers get `replacing` from a dynamic_cast: a full-screen page is swapped in place, while null,
// meaning a dialog, leads to a new dialog.
void RenrenPay::showPayPage(const ROPayOrderInfo& order, bool repair, ROBaseNavigationViewController* replacing) {
  auto params = repair ? prepareRepairUrlParams(order) : prepareSubmitUrlParams(order);
  const std::string url = repair ? fixOrderUrl() : submitOrderUrl();
  if (replacing) {
    auto page = std::make_shared<ROPayNavigationViewController>();
    page->setParams(std::move(params));
    page->setDelegate(asPageDelegate());
    page->setUrl(url);
    page->setOrder(order);
    page->setRepair(repair);
    replacing->change(page);
    return;
  }
  auto page = std::make_shared<ROPayDialogViewController>();
  page->setParams(std::move(params));
  page->setDelegate(asPageDelegate());
  page->setUrl(url);
  page->setOrder(order);
  page->setRepair(repair);
  page->show();
}

void RenrenPay::storeOrder(ROPayOrderInfo& order) {
  if (!payDao_) return;
  // The code is computed last, once the user id is final, and is also left in the caller's order.
  order.orderCheckCode = makeOrderCheckCode(order);
  payDao_->insertWithPayRecord(order);
}

void RenrenPay::authorizationWithPermisson(const std::vector<std::string>& permissions, bool navigation) {
  kit::CookieStore::deleteCookiesForUrl(renren::settings::graphBaseUrl.string() + "/");
  kit::CookieStore::deleteCookiesForUrl(renren::settings::widgetBaseUrl.string() + "/");
  if (renren_->isSessionValid()) return;
  std::map<std::string, std::string> params{{"client_id", renren_->appKey()},
                                            {"redirect_uri", roRedirectUrl()},
                                            {"response_type", "token"},
                                            {"display", "touch"}};
  std::string scope;
  for (const std::string& p : permissions) scope += (scope.empty() ? "" : ",") + p;
  if (!scope.empty()) params["scope"] = scope;
  // The page reports to this module's authDialog, not the facade's, because the waiting order is
  // held here.
  const kit::Guarded<RODialogDelegate> self(this, dialogLifeGuard().token());
  if (navigation) {
    auto page = std::make_shared<ROWebNavigationViewController>();
    page->setParams(std::move(params));
    page->setDelegate(self);
    page->setServerURL(roAuthorizeUrl());
    page->show();
  } else {
    auto page = std::make_shared<ROWebDialogViewController>();
    page->setParams(std::move(params));
    page->setDelegate(self);
    page->setServerURL(roAuthorizeUrl());
    page->show();
  }
}

// A failed or cancelled log-in leaves tempOrder_ in place, so a later successful one still submits
// it unless a new submission has replaced it.
void RenrenPay::authDialog(ROWebDialog& dialog, unsigned operateType) {
  if (operateType == kRODialogFailed) return tellFailure({"302", "用户登录失败"}, false);
  if (operateType != kRODialogSucceeded) return;  // cancelled: the order waits
  const auto response = dialog.response();
  const kit::Value* root = response ? response->value() : nullptr;
  const kit::Value* token = root ? root->find("token") : nullptr;
  const kit::Value* expiry = root ? root->find("expirationDate") : nullptr;
  // A page that succeeded but brought no token or no session keys stores nothing, and is reported
  // with the same error as a failed log-in.
  if (!renren_->storeSession(token ? roTextValue(*token).value_or("") : "", expiry ? expiry->asDate() : std::nullopt,
                             root ? roDialogSessionKeys(*root) : std::nullopt))
    return tellFailure({"302", "用户登录失败"}, false);
  // The order lists are looked up by the user id in the user defaults, so it is fetched as soon as
  // there is a session.
  renren_->getLoggedInUserId();
  if (!tempOrder_) return;
  // Emptying the waiting place while taking the order ensures that another log-in does not submit
  // it again.
  ROPayOrderInfo pending = *std::exchange(tempOrder_, std::nullopt);
  // The order may have been made before there was a token. The id must be filled in before
  // storeOrder, whose check code covers it.
  if (const std::string uid = userIdFromToken(); !uid.empty()) pending.userID = uid;
  pending.isTestOrder = isTest_ ? "true" : "false";
  showPayPage(pending, false, dynamic_cast<ROWebNavigationViewController*>(&dialog));
  storeOrder(pending);
}

void RenrenPay::tellFailure(const ROPayError& error, bool repair) {
  RenrenPayDelegate* d = delegate_.get();
  if (!d) return;
  if (repair)
    d->repairOrderDidFailWithError(error);
  else
    d->payDidFailWithError(error);
}

// A result passes only if the page has an order, the order numbers agree, and payEncode equals the
// digest computed here. Without a configured pay password every result is refused.
bool RenrenPay::resultChecksOut(const ROPayPage& page, const ROPayOrderInfo& result) const {
  const auto& opened = page.order();
  if (!opened || !result.orderNum || result.orderNum != opened->orderNum || !result.payEncode) return false;
  const std::string password = renren::settings::payPassword.string();
  if (password.empty()) {
    kit::logText(kit::LogLevel::Warning, "Renren pay: no pay password is set, so no pay result can be checked");
    return false;
  }
  // User, app, order number and test flag come from the order that was opened; only the amount is
  // the service's. If the result says "12", the digest is computed over "12".
  ROPayOrderInfo checked = *opened;
  checked.tradingVolume = result.tradingVolume;
  return *result.payEncode == getPayResultEncodeWithOrder(checked, password);
}

void RenrenPay::completeResult(ROPayPage& page, const ROPayOrderInfo& result, bool repair) {
  // Checked before anything is copied or stored, so a refused result leaves the stored order
  // untouched.
  if (!resultChecksOut(page, result)) return tellFailure({"303", "支付结果校验失败"}, repair);
  // The opened order completed by what the service returned.
  ROPayOrderInfo order = *page.order();
  // Copied even when absent, so a field missing from the result clears the opened order's value.
  // User id, description, test flag and local status are not in the list and stay as opened.
  for (auto field : {&ROPayOrderInfo::tradingVolume, &ROPayOrderInfo::orderTime, &ROPayOrderInfo::serialNum,
                     &ROPayOrderInfo::serverOrderStatus, &ROPayOrderInfo::payment, &ROPayOrderInfo::payEncode,
                     &ROPayOrderInfo::payStatusCode})
    order.*field = result.*field;
  // After a successful update the delegate gets the order as the store holds it; otherwise it gets
  // the one completed here. The order number can be dereferenced because resultChecksOut has
  // matched it to one that is set.
  if (payDao_ && payDao_->updateOrderWithRecord(order))
    if (auto stored = payDao_->getOrderWithOrderNum(*order.orderNum)) order = *stored;
  RenrenPayDelegate* d = delegate_.get();
  if (!d) return;
  if (repair)
    d->repairOrderDidSuccessWithOrder(order);
  else
    d->payDidSuccessWithOrder(order);
}

void RenrenPay::renrenDialogPaySuccess(ROPayPage& page, const ROPayOrderInfo& order) {
  completeResult(page, order, false);
}
void RenrenPay::renrenDialogRepairSuccess(ROPayPage& page, const ROPayOrderInfo& order) {
  completeResult(page, order, true);
}
void RenrenPay::renrenDialogPayError(ROPayPage&, const ROPayError& error) { tellFailure(error, false); }
void RenrenPay::renrenDialogRepairError(ROPayPage&, const ROPayError& error) { tellFailure(error, true); }

// The delegate given here also hears the outcome of repairs started from the list, which come back
// through renrenRepairOrder.
void RenrenPay::queryOrderListWithDelegate(kit::Guarded<RenrenPayDelegate> delegate) {
  if (!payDao_) return kit::logText(kit::LogLevel::Warning, "queryOrderList------local memory is not used!!!");
  delegate_ = delegate;
  auto list = std::make_shared<ROCheckDialogViewController>();
  list->setResult(payDao_->queryOrderWithUserID(kit::UserDefaults::standard().stringForKey(kRenrenUserIdKey)));
  list->setDelegate(kit::Guarded<RenrenCheckDialogDelegate>(this, lifeGuard().token()));
  list->show();
}

void RenrenPay::queryOrderListInNavigationWithDelegate(kit::Guarded<RenrenPayDelegate> delegate) {
  if (!payDao_)
    return kit::logText(kit::LogLevel::Warning, "queryOrderListInNavigation------local memory is not used!!!");
  delegate_ = delegate;
  // The kind of list page matters later: a repair started from this one replaces it in place,
  // while one started from the dialog list opens a new dialog.
  auto list = std::make_shared<ROCheckNavigationViewController>(
      payDao_->queryOrderWithUserID(kit::UserDefaults::standard().stringForKey(kRenrenUserIdKey)));
  list->setDelegate(kit::Guarded<RenrenCheckDialogDelegate>(this, lifeGuard().token()));
  list->show();
}

void RenrenPay::deleteOrderList() {
  if (!payDao_) return kit::logText(kit::LogLevel::Warning, "deleteOrderList------local memory is not used!!!");
  payDao_->deleteOrderWithUserID(kit::UserDefaults::standard().stringForKey(kRenrenUserIdKey));
}

void RenrenPay::renrenRepairOrder(const ROPayOrderInfo& order, ROCheckPage& list) {
  if (!payDao_) return kit::logText(kit::LogLevel::Warning, "renrenRepairOrder------local memory is not used!!!");
  // The code is recomputed with the current secret, so an order whose covered fields changed, or
  // that was stored under another secret, is refused. The user sees an alert and the delegate is
  // not told.
  if (makeOrderCheckCode(order) != order.orderCheckCode)
    return alert("错误提示", "很抱歉，订单存储错误，无法完成修复", "确定");
  showPayPage(order, true, dynamic_cast<ROCheckNavigationViewController*>(&list));
}
