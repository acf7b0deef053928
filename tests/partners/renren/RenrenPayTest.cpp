// The Renren pay module against the stand-in's pay service, offscreen through the kit's web view:
// the pay status, paying with and without a session, results that do not check out, the pay
// page's errors, the order list and repairs, and local memory off.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "kit/Clock.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/WebView.h"
#include "partners/renren/ROCheckDialogViewController.h"
#include "partners/renren/ROPageKeeper.h"
#include "partners/renren/ROPayPage.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/Renren.h"
#include "partners/renren/RenrenPay.h"
#include "RenrenFixture.h"
#include "support/PageScript.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using standins::renren::PayOutcome;
using testsupport::seen;
using testsupport::spinFor;
using testsupport::spinUntil;
// Inside this unnamed namespace the name hides the fixture header's constant of the same name and
// value, so changing the one in the header does not change the waits here.
constexpr auto kPageWait = 30s;
constexpr const char* kPaySecret = "renren-pay-secret";
constexpr const char* kPayPassword = "renren-pay-password";

// Records what the pay module reports, in order. Tests wait for `events` to fill and then compare
// the whole vector, so an extra or wrong callback that has arrived by then fails them too. `order`
// and `error` keep the last value received: clearing `events` between rounds does not reset them.
class App : public RenrenPayDelegate {
 public:
  void payDidSuccessWithOrder(const ROPayOrderInfo& o) override { events.push_back("paid"), order = o; }
  void payDidFailWithError(const ROPayError& e) override { events.push_back("payFail"), error = e; }
  void repairOrderDidSuccessWithOrder(const ROPayOrderInfo& o) override { events.push_back("repaired"), order = o; }
  void repairOrderDidFailWithError(const ROPayError& e) override { events.push_back("repairFail"), error = e; }
  std::vector<std::string> events;
  ROPayOrderInfo order;
  ROPayError error;
};

// Adds a pay module and its recorder to the shared Renren fixture. The usual path is
// logInWithUserId, makePay, submit a newOrder, confirmPayment, then wait for app_.events; tests of
// the log-in path leave out the first step.
class RenrenPayTest : public RenrenFixture {
 protected:
  void SetUp() override {
    RenrenFixture::SetUp();
    standin_->service().setPaySecret(kPaySecret);
    standin_->service().setPayPassword(kPayPassword);
    kit::Settings::setOverride("renren.pay_password", kPayPassword);
    RenrenPay::setPayStatus(0);
  }
  // Pages are closed while the pay module and the window still exist, then pay_ goes before the
  // base destroys the renren_ it was obtained from. The setting is process-wide, so its override
  // has to be cleared here or it would leak into later tests.
  void TearDown() override {
    closeOpenPages();
    pay_.reset();
    kit::Settings::clearOverride("renren.pay_password");
    RenrenFixture::TearDown();
  }

  // Closes whatever pay page, log-in page or order list is still open.
  void closeOpenPages() {
    // Closes one page per turn, and ten turns bound the loop in case the count never falls. Pages
    // already closed may still be counted for a while, so the search passes over them; when it
    // finds no open page the loop ends early and the wait below covers the rest.
    for (int i = 0; i < 10 && ROPageKeeper::count() > 0; ++i) {
      // Dialogs and full-screen pages have separate base classes, so both are tried. A view
      // without a controller gives null for both casts and does not match.
      kit::View* v = uitest::findView<kit::View>(window(), [](kit::View& view) {
        auto* dialog = dynamic_cast<ROBaseDialogViewController*>(view.viewController());
        auto* page = dynamic_cast<ROBaseNavigationViewController*>(view.viewController());
        return (dialog && !dialog->isClosed()) || (page && !page->isClosed());
      });
      if (!v) break;
      // The search matched one of the two kinds, so if this cast is null the one in the else
      // branch cannot be.
      if (auto* dialog = dynamic_cast<ROBaseDialogViewController*>(v->viewController()))
        dialog->close();
      else
        dynamic_cast<ROBaseNavigationViewController*>(v->viewController())->close();
    }
    EXPECT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
  }

  // A stored session and the user id the log-in learns.
  void logInWithUserId() {
    // logInDirectly stores tokens but no user id, so the id is written by hand. It must be the id
    // that logInDirectly issues the session for, since orders take their payer from here.
    logInDirectly();
    kit::UserDefaults::standard().set(kRenrenUserIdKey, std::string("200000001"));
  }

  // A pay module whose status request has been answered.
  void makePay(bool localMem = true) {
    // The status is 2 for as long as the request is unanswered, and stays 2 if it fails, so this
    // helper suits only requests that succeed. A failed ASSERT returns from the helper alone; the
    // calling test carries on.
    pay_ = renren_->getRenrenPayWithSecret(kPaySecret, localMem);
    ASSERT_TRUE(spinUntil([] { return seen(RenrenPay::payStatus()) != 2; }, kPageWait));
  }

  // The quotes and Chinese text in the description have to reach the pay page unchanged, which
  // APaymentIsStoredAndReportedWithTheStoredOrder compares. A fatal ASSERT cannot be used in a
  // function that returns a value, so a refused order is noted as a failure and an empty one is
  // returned instead of dereferencing nothing.
  ROPayOrderInfo newOrder() {
    auto order = pay_->makePayOrderWithOrderNum(pay_->getOrderNumber(), 10, "红烧肉 \"大份\"", "人人豆");
    EXPECT_TRUE(order);
    return order.value_or(ROPayOrderInfo{});
  }

  std::string evaluate(kit::WebView& web, const std::string& script) {
    return testsupport::evaluatePage(web, script, kPageWait);
  }

  // The page in the window once its element `id` is there.
  kit::WebView* pageWith(const std::string& id) {
    // The web view is looked up afresh on every turn, because a log-in page may give way to a pay
    // page during the wait. `id` goes into the script unescaped, so it must not contain a quote.
    // On a timeout the result is null even if some web view was found, which lets callers tell the
    // wrong page from the right one.
    kit::WebView* found = nullptr;
    const std::string probe = "document.getElementById('" + id + "') ? 'yes' : 'no'";
    const bool ready = spinUntil(
        [&] {
          found =
              uitest::findView<kit::WebView>(window(), [](kit::WebView& w) { return w.delegate().get() != nullptr; });
          // The order matters: the script runs only in a view that exists and has finished
          // loading.
          return found && !found->isLoading() && evaluate(*found, probe) == "yes";
        },
        kPageWait);
    return ready ? found : nullptr;
  }

  // Submits the form by script, on the pay page and the repair page alike, as both carry the id
  // `pay`. If the page never appears, the ASSERT leaves only this helper and the caller's wait for
  // an event then times out as well.
  void confirmPayment() {
    kit::WebView* page = pageWith("pay");
    ASSERT_NE(page, nullptr);
    evaluate(*page, "document.getElementById('pay').submit(); 'sent'");
  }

  // Must be released before renren_, which TearDown sees to. Pages and the module are handed app_
  // by address, so pages have to be closed before the fixture is destroyed.
  std::shared_ptr<RenrenPay> pay_;
  App app_;
};

TEST_F(RenrenPayTest, PayStatusOpenAndClosed) {
  logInWithUserId();
  struct Case {
    int code;
    int status;
    bool isTest;
    bool pageShown;
  };
  // Codes 200 and 206 give status 3 and let an ordinary order through. Codes 203 and 205 give
  // status 1, which stops it; the fourth row shows that with 203 the same status 1 lets a test
  // order through.
  const Case cases[] = {
      {200, 3, false, true}, {206, 3, false, true},  {203, 1, false, false},
      {203, 1, true, true},  {205, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Everything that outlives a round is reset: the static status, the alert log and the request
    // list. The checks below count exactly one status request and one alert, and would otherwise
    // count those of earlier rounds.
    RenrenPay::setPayStatus(0);
    kit::AlertView::clearShownLog();
    standin_->requests().clear();
    standin_->service().setPayStatusCode(c.code);
    makePay();
    EXPECT_EQ(RenrenPay::payStatus(), c.status);
    const auto status = standin_->requests().withPathEnding("/spay/appStatus");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].param("app_id"), "648203");
    EXPECT_EQ(status[0].param("time").size(), 6u);
    pay_->setIsTest(c.isTest);
    pay_->submitPayOrderWithOrder(newOrder(), {}, &app_);
    if (c.pageShown) {
      ASSERT_NE(pageWith("pay"), nullptr);
      EXPECT_TRUE(kit::AlertView::shownLog().empty());
    } else {
      // The refusal is checked with no wait, so the alert has to be shown within the submit call
      // itself, and no page may have been opened by then.
      ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
      EXPECT_EQ(kit::AlertView::shownLog()[0].message, "支付状态错误");
      EXPECT_EQ(ROPageKeeper::count(), 0u);
    }
    dismissOverlays();
    closeOpenPages();
    // Released only after its pages are closed, in the same order as in TearDown.
    pay_.reset();
  }
}

TEST_F(RenrenPayTest, AFailedStatusRequestDoesNotStopPayment) {
  logInWithUserId();
  // With differing secrets the status request fails. makePay cannot be used here: the status stays
  // at 2, so its wait would run out.
  standin_->service().setPaySecret("another-secret");
  pay_ = renren_->getRenrenPayWithSecret(kPaySecret, true);
  ASSERT_TRUE(spinUntil([] { return !kit::AlertView::shownLog().empty(); }, kPageWait));
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, "错误提示");
  EXPECT_EQ(RenrenPay::payStatus(), 2);
  dismissOverlays();
  // Put back before paying, so that the wrong secret affects only the status request and not the
  // payment.
  standin_->service().setPaySecret(kPaySecret);
  pay_->submitPayOrderWithOrder(newOrder(), {}, &app_);
  EXPECT_NE(pageWith("pay"), nullptr);
}

TEST_F(RenrenPayTest, APaymentIsStoredAndReportedWithTheStoredOrder) {
  logInWithUserId();
  makePay();
  const ROPayOrderInfo order = newOrder();
  ASSERT_EQ(order.orderNum->size(), 19u);
  EXPECT_EQ(order.userID, "200000001");
  pay_->submitPayOrderWithOrder(order, {"pay"}, &app_);
  ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("/submitOrder").empty(); }, kPageWait));
  const auto page = standin_->requests().withPathEnding("/submitOrder").front();
  EXPECT_EQ(page.method, "POST");
  // The body is empty although the method is POST, so the parameters checked below travel in the
  // address. That includes the access token, which is why the logged address must mask it.
  EXPECT_EQ(page.body, "");
  EXPECT_EQ(page.param("order_number"), *order.orderNum);
  EXPECT_EQ(page.param("descr"), *order.description);
  EXPECT_EQ(page.param("access_token"), renren_->accessToken());
  EXPECT_EQ(logText().find(renren_->accessToken()), std::string::npos) << "the logged page URL hides the token";

  // Stored as soon as the page is shown, with its check code.
  auto stored = pay_->payDao()->getOrderWithOrderNum(*order.orderNum);
  // Read before the payment is confirmed: an order must already be on record when the user pays,
  // so that it can be listed and repaired if the result never arrives.
  ASSERT_TRUE(stored);
  // The digest of user, app, order number, amount, description and the pay secret, in that order.
  EXPECT_EQ(
      stored->orderCheckCode,
      ROUtility::md5HexDigest(stored->userID.value_or("") + stored->appID.value_or("") + stored->orderNum.value_or("") +
                              stored->tradingVolume.value_or("") + stored->description.value_or("") + kPaySecret));
  EXPECT_EQ(stored->isTestOrder, "false");

  confirmPayment();
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  ASSERT_EQ(app_.events, std::vector<std::string>{"paid"}) << app_.error.errorCode << " " << app_.error.description;
  EXPECT_EQ(app_.order.serialNum, "B" + *order.orderNum);
  EXPECT_EQ(app_.order.payStatusCode, "100");
  EXPECT_EQ(app_.order.serverOrderStatus, "支付成功");
  EXPECT_EQ(app_.order.orderTime, order.orderTime) << "milliseconds back to seconds";
  EXPECT_EQ(app_.order.description, order.description) << "the stored order, not only the page's fields";
  // The record is updated as well as reported, and the two must agree in every field.
  EXPECT_EQ(pay_->payDao()->getOrderWithOrderNum(*order.orderNum), app_.order);
  EXPECT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
}

TEST_F(RenrenPayTest, ResultsThatDoNotCheckOutAreRefused) {
  logInWithUserId();
  makePay();
  struct Case {
    const char* name;
    PayOutcome outcome;
    const char* password;
  };
  const Case cases[] = {
      {"wrong payResultEncode", PayOutcome::WrongEncode, kPayPassword},
      {"another order's result", PayOutcome::OtherOrder, kPayPassword},
      {"no pay password set", PayOutcome::Success, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the events are cleared; `error` still holds the previous round's value, and the wait on
    // a new event is what ties the checks to this round.
    app_.events.clear();
    standin_->service().setPayOutcome(c.outcome);
    // Set in every round because the last case empties it. With no password the client cannot
    // verify even a genuine success, and must refuse it like a forged one.
    kit::Settings::setOverride("renren.pay_password", c.password);
    const ROPayOrderInfo order = newOrder();
    pay_->submitPayOrderWithOrder(order, {}, &app_);
    // Taken after submitting, which stores the order, and before confirming, so that it shows the
    // record exactly as it was when the refused result came in.
    const auto before = pay_->payDao()->getOrderWithOrderNum(*order.orderNum);
    confirmPayment();
    ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
    EXPECT_EQ(app_.events, std::vector<std::string>{"payFail"});
    EXPECT_EQ(app_.error.errorCode, "303");
    EXPECT_EQ(app_.error.description, "支付结果校验失败");
    EXPECT_EQ(pay_->payDao()->getOrderWithOrderNum(*order.orderNum), before) << "the stored order is unchanged";
    EXPECT_FALSE(pay_->payDao()->getOrderWithOrderNum("19999999999999999"));
    // The next round must not start while a closing page remains, since pageWith takes the first
    // matching web view it finds and could confirm the old one.
    ASSERT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
  }
}

TEST_F(RenrenPayTest, PayPageErrors) {
  logInWithUserId();
  makePay();
  // An error that carries a code reaches the delegate with the page's own code and text.
  standin_->service().setPayOutcome(PayOutcome::ErrorWithCode);
  pay_->submitPayOrderWithOrder(newOrder(), {}, &app_);
  confirmPayment();
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"payFail"});
  EXPECT_EQ(app_.error.errorCode, "4001");
  EXPECT_EQ(app_.error.description, "余额不足");
  ASSERT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));

  // Without a code the address is no outcome: it is loaded like any other (and cannot be).
  app_.events.clear();
  standin_->service().setPayOutcome(PayOutcome::ErrorWithoutCode);
  pay_->submitPayOrderWithOrder(newOrder(), {}, &app_);
  confirmPayment();
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"payFail"});
  EXPECT_EQ(app_.error.description, "页面加载失败，请检查网络连接后重试");
  // Clearing the events left 4001 in app_.error, so this also shows that the second failure
  // brought an error of its own.
  EXPECT_NE(app_.error.errorCode, "4001");
  ASSERT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));

  // A pay page that does not load at all.
  app_.events.clear();
  // Up to five matching requests are dropped, so a repeated load would fail too. There is no form
  // to confirm: the failure must be reported by the load alone.
  standin_->misbehaviour().add({.fault = standins::Fault::Drop, .match = "/submitOrder", .times = 5});
  pay_->submitPayOrderWithOrder(newOrder(), {}, &app_);
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"payFail"});
  EXPECT_EQ(app_.error.description, "页面加载失败，请检查网络连接后重试");
}

TEST_F(RenrenPayTest, TheDepositLinkOpensInTheBrowser) {
  logInWithUserId();
  makePay();
  pay_->submitPayOrderWithOrder(newOrder(), {}, &app_);
  kit::WebView* page = pageWith("pay");
  ASSERT_NE(page, nullptr);
  // Addresses opened earlier stay in the list, so the test waits for it to grow rather than to be
  // non-empty.
  const std::size_t opened = kit::Application::shared()->openedUrls().size();
  evaluate(*page, "document.getElementById('deposit').click(); 'clicked'");
  ASSERT_TRUE(spinUntil([&] { return seen(kit::Application::shared()->openedUrls().size()) > opened; }, kPageWait));
  EXPECT_EQ(kit::Application::shared()->openedUrls().back(),
            standin_->oauthBaseUrl() + "/pay/main/ui/entry/deposit/payment.do");
  spinFor(200ms);  // the page itself loads nothing and tells nobody
  EXPECT_TRUE(standin_->requests().withPathEnding("/deposit/payment.do").empty());
  EXPECT_TRUE(app_.events.empty());
}

// A pay page sent on to the deposit page while it loads (the server's redirect) opens that page in
// the browser and stays open: its load has ended, so its spinner stops.
TEST_F(RenrenPayTest, APayPageRedirectedToTheDepositPageStopsItsSpinner) {
  logInWithUserId();
  makePay();
  // The deposit page's address, the pay page's own address after it as a query value.
  standin_->misbehaviour().add({.fault = standins::Fault::Redirect,
                                .match = "/submitOrder",
                                .status = 302,
                                .location = standin_->oauthBaseUrl() + kRenrenDepositPath + "?from="});
  // Counted before submitting, because here the browser is opened while the pay page loads, with
  // no click in between.
  const std::size_t opened = kit::Application::shared()->openedUrls().size();
  pay_->submitPayOrderWithOrder(newOrder(), {}, &app_);
  ASSERT_TRUE(spinUntil([&] { return seen(kit::Application::shared()->openedUrls().size()) > opened; }, kPageWait));
  // Only the beginning is compared: the query after it holds the pay page's address, which differs
  // with each order.
  EXPECT_TRUE(
      kit::Application::shared()->openedUrls().back().starts_with(standin_->oauthBaseUrl() + kRenrenDepositPath));
  const auto spinning = [&] {
    return uitest::findView<kit::ActivityIndicator>(window(),
                                                    [](kit::ActivityIndicator& a) { return a.isAnimating(); });
  };
  EXPECT_TRUE(spinUntil([&] { return !spinning(); }, kPageWait)) << "the pay page's spinner kept turning";
  EXPECT_GT(ROPageKeeper::count(), 0U) << "the pay page stays open";
  EXPECT_TRUE(app_.events.empty());
}

TEST_F(RenrenPayTest, SubmittingWithoutASessionLogsInFirst) {
  makePay();
  ROPayOrderInfo order = newOrder();
  EXPECT_FALSE(order.userID) << "no token, no payer yet";
  pay_->submitPayOrderWithOrder(order, {"pay"}, &app_);
  // The order waits here during the log-in. Once the log-in succeeds the module submits it without
  // a second call from the app, and the slot must be empty again by the time the pay page is
  // requested.
  EXPECT_TRUE(pay_->tempOrder());
  kit::WebView* login = pageWith("login");
  ASSERT_NE(login, nullptr);
  EXPECT_FALSE(pay_->payDao()->getOrderWithOrderNum(*order.orderNum)) << "nothing stored before the log-in";
  evaluate(*login,
           "document.getElementById('username').value = 'demo';"
           "document.getElementById('password').value = 'demo123';"
           "document.getElementById('login').submit(); 'sent'");
  ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("/submitOrder").empty(); }, kPageWait));
  EXPECT_FALSE(pay_->tempOrder());
  auto stored = pay_->payDao()->getOrderWithOrderNum(*order.orderNum);
  ASSERT_TRUE(stored);
  // The order was made without a payer, so the id has to be filled in after the log-in and before
  // the order is stored.
  EXPECT_EQ(stored->userID, "200000001") << "the payer from the new token";
  confirmPayment();
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"paid"});
}

TEST_F(RenrenPayTest, TheFullScreenFormLogsInThenSwapsThePayPageIn) {
  makePay();
  const ROPayOrderInfo order = newOrder();
  pay_->submitPayOrderInNavigationWithOrder(order, {}, &app_);
  kit::WebView* login = pageWith("login");
  ASSERT_NE(login, nullptr);
  // The controller above the web view tells the two forms apart: the full-screen form uses the
  // navigation base class, not the dialog one. The same check after the log-in shows that the pay
  // page did not fall back to a dialog.
  ASSERT_NE(dynamic_cast<ROBaseNavigationViewController*>(login->superview()->viewController()), nullptr);
  evaluate(*login,
           "document.getElementById('username').value = 'demo';"
           "document.getElementById('password').value = 'demo123';"
           "document.getElementById('login').submit(); 'sent'");
  // Waiting for the `pay` element skips the log-in page, which may still be showing at this point.
  kit::WebView* payPage = pageWith("pay");
  ASSERT_NE(payPage, nullptr);
  EXPECT_NE(dynamic_cast<ROBaseNavigationViewController*>(payPage->superview()->viewController()), nullptr);
  confirmPayment();
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"paid"});
  EXPECT_EQ(app_.order.orderNum, order.orderNum);
}

TEST_F(RenrenPayTest, ALogInWithoutASessionKeyFailsThePayment) {
  makePay();
  standin_->service().setGrantsUnknownTokens(true);
  const ROPayOrderInfo order = newOrder();
  pay_->submitPayOrderWithOrder(order, {}, &app_);
  kit::WebView* login = pageWith("login");
  ASSERT_NE(login, nullptr);
  evaluate(*login,
           "document.getElementById('username').value = 'demo';"
           "document.getElementById('password').value = 'demo123';"
           "document.getElementById('login').submit(); 'sent'");
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"payFail"});
  EXPECT_EQ(app_.error.errorCode, "302");
  EXPECT_EQ(app_.error.description, "用户登录失败");
  EXPECT_FALSE(renren_->isSessionValid());
  EXPECT_FALSE(pay_->payDao()->getOrderWithOrderNum(*order.orderNum)) << "nothing stored";
  EXPECT_TRUE(standin_->requests().withPathEnding("/submitOrder").empty());
}

// Three stored orders of the user, the second repaired.
std::vector<ROPayOrderInfo> storeThreeOrders(RenrenPay& pay) {
  // Builds the records directly, without any pay page. The amounts are 10, 20 and 30, and the
  // order numbers have 19 digits and differ only in the last, 0 to 2, so row i of the list is
  // order i.
  std::vector<ROPayOrderInfo> orders;
  for (int i = 0; i < 3; ++i) {
    ROPayOrderInfo order;
    order.appID = "648203";
    order.tradingVolume = std::to_string(10 * (i + 1));
    order.orderNum = "164820101010101000" + std::to_string(i);
    order.orderTime = "1700000000";
    order.userID = "200000001";
    order.localOrderStatus = "订单失败";
    order.description = "菜谱 " + std::to_string(i);
    order.payment = "人人豆";
    order.isTestOrder = "false";
    // Computed after the user, app, number, amount and description are set, because the digest
    // covers all five. Changing one of them later makes the order fail its check on repair.
    order.orderCheckCode = pay.makeOrderCheckCode(order);
    pay.payDao()->insertWithPayRecord(order);
    // Status fields are outside the digest, so the check code stays valid after this update. Code
    // 102 is also what a completed repair leaves behind, and it is what hides the repair button.
    if (i == 1) {
      order.serverOrderStatus = "";
      order.payStatusCode = "102";
      EXPECT_TRUE(pay.payDao()->updateOrderWithRecord(order));
    }
    orders.push_back(order);
  }
  return orders;
}

TEST_F(RenrenPayTest, TheOrderListShowsRepairButtonsOnUnrepairedOrders) {
  logInWithUserId();
  makePay();
  storeThreeOrders(*pay_);
  pay_->queryOrderListWithDelegate(&app_);
  auto* table = uitest::findView<kit::TableView>(window());
  ASSERT_NE(table, nullptr);
  // The list is laid out before rows are measured or cells asked for; the same is done after each
  // scroll below.
  kit::simulate::layoutAll();
  ASSERT_EQ(table->numberOfRows(0), 3);
  std::vector<double> heights;
  std::vector<bool> repairShown;
  for (int row = 0; row < 3; ++row) {
    heights.push_back(table->rectForRow({0, row}).height());
    table->scrollToRow({0, row}, kit::TableViewScrollPosition::Top, false);
    kit::simulate::layoutAll();
    auto* cell = dynamic_cast<ROCheckOrderCell*>(table->cellForRow({0, row}));
    ASSERT_NE(cell, nullptr);
    repairShown.push_back(!cell->repair().isHidden());
  }
  // The repaired order in the middle has no button and its row is 58 lower: 252 - 194.
  EXPECT_EQ(heights, (std::vector<double>{252, 194, 252}));
  EXPECT_EQ(repairShown, (std::vector<bool>{true, false, true}));
  // The loop left the list at its last row; the dump is compared with a stored file, so the scroll
  // position must be the same on each run.
  table->scrollToRow({0, 0}, kit::TableViewScrollPosition::Top, false);
  EXPECT_EQ(
      kit::simulate::compareWithFile(window().dumpTree(), expectedPath("partners/renren/expected/order_list.txt")), "");
}

TEST_F(RenrenPayTest, RepairingATamperedOrderIsRefusedAndASoundOneIsRepaired) {
  logInWithUserId();
  makePay();
  auto orders = storeThreeOrders(*pay_);
  // The copy keeps the check code computed for amount 10 while the amount becomes 1.
  ROPayOrderInfo tampered = orders[0];
  tampered.tradingVolume = "1";  // the check code no longer matches
  // Stored under a number that already exists. The taps below rely on it taking the first order's
  // place: row 0 must be the altered order and row 2 still the third.
  pay_->payDao()->insertWithPayRecord(tampered);

  pay_->queryOrderListWithDelegate(&app_);
  auto* table = uitest::findView<kit::TableView>(window());
  ASSERT_NE(table, nullptr);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(dynamic_cast<ROCheckOrderCell*>(table->cellForRow({0, 0}))->repair()));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].message, "很抱歉，订单存储错误，无法完成修复");
  dismissOverlays();
  ASSERT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; })) << "the list closed, no page opened";
  EXPECT_TRUE(standin_->requests().withPathEnding("/fixOrder").empty());

  // The refusal closed the list, so it is opened again and the table looked up anew; the earlier
  // pointer belongs to the closed one.
  pay_->queryOrderListWithDelegate(&app_);
  table = uitest::findView<kit::TableView>(window());
  ASSERT_NE(table, nullptr);
  kit::simulate::layoutAll();
  table->scrollToRow({0, 2}, kit::TableViewScrollPosition::Top, false);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(dynamic_cast<ROCheckOrderCell*>(table->cellForRow({0, 2}))->repair()));
  ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("/fixOrder").empty(); }, kPageWait));
  EXPECT_EQ(standin_->requests().withPathEnding("/fixOrder").front().param("order_number"), *orders[2].orderNum);
  confirmPayment();
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"repaired"});
  EXPECT_EQ(app_.order.payStatusCode, "102");
  // This order was stored without a pay status code, so 102 here can only come from the repair
  // just made.
  EXPECT_EQ(pay_->payDao()->getOrderWithOrderNum(*orders[2].orderNum)->payStatusCode, "102");
}

TEST_F(RenrenPayTest, ARepairPageThatDoesNotLoadIsARepairError) {
  logInWithUserId();
  makePay();
  auto orders = storeThreeOrders(*pay_);
  standin_->misbehaviour().add({.fault = standins::Fault::Drop, .match = "/fixOrder", .times = 5});
  pay_->queryOrderListWithDelegate(&app_);
  auto* table = uitest::findView<kit::TableView>(window());
  ASSERT_NE(table, nullptr);
  kit::simulate::layoutAll();
  // This order is unaltered, so it passes the local check and the failure comes from loading the
  // page. It must arrive as a repair failure, not as a payment failure.
  ASSERT_TRUE(kit::simulate::tap(dynamic_cast<ROCheckOrderCell*>(table->cellForRow({0, 0}))->repair()));
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"repairFail"});
  EXPECT_EQ(app_.error.description, "页面加载失败，请检查网络连接后重试");
}

TEST_F(RenrenPayTest, WithoutLocalMemoryNothingIsStoredAndTheListOnlyLogs) {
  logInWithUserId();
  makePay(false);
  EXPECT_EQ(pay_->payDao(), nullptr);
  pay_->submitPayOrderWithOrder(newOrder(), {}, &app_);
  ASSERT_NE(pageWith("pay"), nullptr);
  // The pay page is still open during these three calls. Each must do no more than log a line, and
  // the confirmation further down shows that they left the payment undisturbed.
  pay_->queryOrderListWithDelegate(&app_);
  pay_->queryOrderListInNavigationWithDelegate(&app_);
  pay_->deleteOrderList();
  const std::string log = logText();
  for (const char* line : {"queryOrderList------local memory is not used!!!",
                           "queryOrderListInNavigation------local memory is not used!!!",
                           "deleteOrderList------local memory is not used!!!"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_FALSE(std::filesystem::exists(kit::Paths::documents() / "RenrenPayRecord.db"));
  EXPECT_EQ(uitest::findView<kit::TableView>(window()), nullptr);
  // With no stored order to look up, the result still has to be verified and reported as paid.
  confirmPayment();
  ASSERT_TRUE(spinUntil([&] { return !app_.events.empty(); }, kPageWait));
  EXPECT_EQ(app_.events, std::vector<std::string>{"paid"});
}

TEST_F(RenrenPayTest, OrderNumbersAndRefusedOrders) {
  logInWithUserId();
  makePay();
  const std::string a = pay_->getOrderNumber();
  EXPECT_EQ(a.size(), 19u);
  EXPECT_EQ(a.substr(0, 5), "16482");
  // An empty order number yields no order at all, so callers have to test the result before using
  // it.
  EXPECT_FALSE(pay_->makePayOrderWithOrderNum("", 10, "d", "p"));
  EXPECT_NE(logText().find("makePayOrder------orderNum is nil or empty!!!"), std::string::npos);
  // The order parameter is optional, so the outcome of a refused makePayOrderWithOrderNum can be
  // passed straight on; it is turned away here with a log line.
  pay_->submitPayOrderWithOrder(std::nullopt, {}, &app_);
  EXPECT_NE(logText().find("submitPayOrder------order is nil!!!"), std::string::npos);
}

}  // namespace
