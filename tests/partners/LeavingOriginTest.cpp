// No road out of the app hands the user's secrets to another origin: the kit's HTTP requests and
// each partner's log-in page (Sina Weibo, Tencent Weibo, QQ Connect: real pages in the kit's web
// view) against their stand-ins, whose answer to a GET (a page's first load) or a form's POST is a
// redirect, of every status, to a listener on another loopback port that records what reaches it.
// Nothing may reach it, and a page says it could not go on and stays for the user to close.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/WebView.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TCLoginViewKit.h"
#include "partners/qq-connect/TCWebViewController.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "partners/tencent-weibo/TCWBAuthorizeViewController.h"
#include "support/PageLoad.h"
#include "support/PageScript.h"
#include "support/QQConnectStandin.h"
#include "support/RecordingListener.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"
#include "support/TencentStandin.h"

namespace {

using testsupport::spinUntil;
constexpr auto kWait = std::chrono::seconds(60);

enum class Road { KitHttp, SinaPage, TencentPage, QQPage };
enum class Method { Get, FormPost };

struct Row {
  Road road;
  int status;
  Method method;
};

std::string nameOf(Road road) {
  switch (road) {
    case Road::KitHttp:
      return "KitHttp";
    case Road::SinaPage:
      return "SinaPage";
    case Road::TencentPage:
      return "TencentPage";
    case Road::QQPage:
      return "QQPage";
  }
  return "?";
}

std::vector<Row> allRows() {
  std::vector<Row> rows;
  for (Road road : {Road::KitHttp, Road::SinaPage, Road::TencentPage, Road::QQPage})
    for (int status : {301, 302, 303, 307, 308})
      for (Method method : {Method::Get, Method::FormPost}) rows.push_back({road, status, method});
  return rows;
}

// What a page's owner needs of the page, whoever shows it.
struct OpenedPage {
  std::function<kit::WebView*()> web;
  std::function<bool()> stillShown;
};

class Catcher : public SinaWeiboAuthorizeViewDelegate,
                public TCWBAuthorizeViewControllerDelegate,
                public TCLoginViewDelegate {
 public:
  void authorizeViewDidRecieveAuthorizationCode(SinaWeiboAuthorizeView&, const std::string&) override {
    endings.push_back("code");
  }
  void authorizeViewDidFailWithErrorInfo(SinaWeiboAuthorizeView&, const std::map<std::string, std::string>&) override {
    endings.push_back("fail");
  }
  void authorizeViewDidCancel(SinaWeiboAuthorizeView&) override { endings.push_back("cancel"); }
  void authorizeDidSucceedWithAccessToken(TCWBAuthorizeViewController&, const std::string&) override {
    endings.push_back("token");
  }
  void authorizeDidFailuredWithError(TCWBAuthorizeViewController&, const TCWBError&) override {
    endings.push_back("fail");
  }
  void loginViewKitDidSucceedLogin(TCLoginViewKit&, const std::string&) override { endings.push_back("login"); }
  void loginViewKitDidFail(TCLoginViewKit&, const std::optional<TencentError>&, const std::string&) override {
    endings.push_back("fail");
  }
  const kit::LifeGuard& lifeGuard() const { return SinaWeiboAuthorizeViewDelegate::lifeGuard(); }

  std::vector<std::string> endings;
};

class LeavingOriginTest : public uitest::UiTest, public ::testing::WithParamInterface<Row> {
 protected:
  void TearDown() override {
    if (sinaDialog_) sinaDialog_->hide();
    sinaDialog_.reset();
    if (root_ && root_->presentedViewController()) root_->dismissViewController(false);
    root_.reset();
    if (qqKit_) qqKit_->doCloseWithNotAnimation();
    qqKit_.reset();
    UiTest::TearDown();
  }

  // The stand-in's requests at the path the redirect answers.
  std::function<std::vector<standins::RecordedRequest>()> redirected_;
  std::function<standins::Misbehaviours&()> switches_;
  std::string path_;

  void redirectNext(const Row& row) {
    switches_().add(
        {.fault = standins::Fault::Redirect, .match = path_, .status = row.status, .location = elsewhere_.origin()});
  }

  OpenedPage openSina(testsupport::SinaStandin& standin) {
    switches_ = [&]() -> standins::Misbehaviours& { return standin.misbehaviour(); };
    redirected_ = [&] { return standin.requests().withPathEnding(path_); };
    path_ = "/2/oauth2/authorize";
    if (GetParam().method == Method::Get) redirectNext(GetParam());
    sinaDialog_ = SinaWeiboAuthorizeView::create({{"client_id", sina::settings::appKey.string()},
                                                  {"redirect_uri", sina::settings::redirectUri.string()},
                                                  {"response_type", "code"},
                                                  {"display", "mobile"}},
                                                 &catcher_);
    sinaDialog_->show();
    return {[this] { return &sinaDialog_->webView(); }, [this] { return sinaDialog_->isShown(); }};
  }

  OpenedPage openTencent(testsupport::TencentStandin& standin) {
    switches_ = [&]() -> standins::Misbehaviours& { return standin.misbehaviour(); };
    redirected_ = [&] { return standin.requests().withPathEnding(path_); };
    path_ = "/cgi-bin/oauth2/authorize/ios";
    if (GetParam().method == Method::Get) redirectNext(GetParam());
    const std::string redirect = "http://lumora.invalid/tcwb/redirect";
    root_ = std::make_shared<kit::ViewController>();
    window().setRootViewController(root_);
    auto page = std::make_shared<TCWBAuthorizeViewController>(standin.baseUrl() + path_ +
                                                                  "?client_id=" + standins::tencent::kDefaultAppKey +
                                                                  "&response_type=token&redirect_uri=" + redirect,
                                                              redirect, &catcher_);
    root_->presentViewController(std::make_shared<kit::NavigationController>(page), false);
    tencentPage_ = page;
    return {[this] { return tencentPage_ ? tencentPage_->webView() : nullptr; },
            [this] { return root_->presentedViewController() != nullptr; }};
  }

  OpenedPage openQQ(testsupport::QQConnectStandin& standin) {
    switches_ = [&]() -> standins::Misbehaviours& { return standin.misbehaviour(); };
    redirected_ = [&] { return standin.requests().withPathEnding(path_); };
    path_ = "/oauth2.0/m_authorize";
    standin.pointSettingsHere();
    standin.pointLogInPageHere();
    if (GetParam().method == Method::Get) redirectNext(GetParam());
    qqKit_ = std::make_unique<TCLoginViewKit>("108527364", qqconnect::settings::redirectHost.string(),
                                              std::vector<std::string>{"add_share"}, &catcher_);
    EXPECT_TRUE(qqKit_->openWithExtraParams({}));
    return {[this] {
              TCWebViewController* page = qqKit_->webViewController();
              return page ? page->webview() : nullptr;
            },
            [this] { return qqKit_->window() != nullptr && !qqKit_->isClosing(); }};
  }

  // A page of the row's road: opened (its first GET redirected, for a GET row), or loaded and its
  // log-in form sent with the redirect waiting for it; then nothing may reach the other origin.
  void checkPage(const OpenedPage& page) {
    const Row row = GetParam();
    std::size_t before = 0;
    if (row.method == Method::FormPost) {
      ASSERT_TRUE(testsupport::pageLoaded(page.web));
      before = redirected_().size();
      redirectNext(row);
      testsupport::submitPartnerLogIn(*page.web(), "allow");
    }
    ASSERT_TRUE(spinUntil([&] { return redirected_().size() > before; }, kWait)) << "the page never asked its service";
    EXPECT_EQ(redirected_().back().method, row.method == Method::Get ? "GET" : "POST");
    ASSERT_TRUE(spinUntil(
        [&] {
          kit::WebView* web = page.web();
          return (web && web->refusedAddress() && !web->isLoading()) || elsewhere_.requests().count() > 0;
        },
        kWait));
    EXPECT_EQ(elsewhere_.requests().count(), 0u) << "the page reached another origin";
    EXPECT_FALSE(elsewhere_.sawText("lumora-pass"));
    kit::WebView* web = page.web();
    ASSERT_TRUE(web && web->refusedAddress());
    EXPECT_TRUE(web->refusedAddress()->starts_with(elsewhere_.origin()));
    // The page says it could not go on, and stays for the user to close.
    EXPECT_NE(web->dumpTree().find("无法继续"), std::string::npos) << web->dumpTree();
    EXPECT_TRUE(page.stillShown());
    EXPECT_TRUE(catcher_.endings.empty());
  }

  void checkKitHttp(testsupport::SinaStandin& standin) {
    path_ = "/2/oauth2/authorize";
    switches_ = [&]() -> standins::Misbehaviours& { return standin.misbehaviour(); };
    redirectNext(GetParam());
    auto request = kit::HttpRequest::create(standin.baseUrl() + path_ + "?state=s3cret");
    if (GetParam().method == Method::FormPost) {
      request->setPostValue("account", "lumora-test");
      request->setPostValue("password", "lumora-pass");
      // As a caller that expects a redirect after its post: the rule must hold even then.
      request->setFollowsRedirectAfterPost(true);
    }
    const auto outcome = request->startSynchronous();
    EXPECT_FALSE(outcome) << "a redirect to another origin was followed";
    EXPECT_EQ(standin.requests().withPathEnding(path_).size(), 1u);
    EXPECT_EQ(elsewhere_.requests().count(), 0u) << "the request reached another origin";
  }

  testsupport::RecordingListener elsewhere_{"<html><head><title>elsewhere</title></head><body>elsewhere</body></html>"};
  Catcher catcher_;
  std::shared_ptr<SinaWeiboAuthorizeView> sinaDialog_;
  std::shared_ptr<kit::ViewController> root_;
  std::shared_ptr<TCWBAuthorizeViewController> tencentPage_;
  std::unique_ptr<TCLoginViewKit> qqKit_;
};

TEST_P(LeavingOriginTest, ARedirectToAnotherOriginReachesNothing) {
  switch (GetParam().road) {
    case Road::KitHttp: {
      testsupport::SinaStandin standin;
      checkKitHttp(standin);
      break;
    }
    case Road::SinaPage: {
      testsupport::SinaStandin standin;
      checkPage(openSina(standin));
      break;
    }
    case Road::TencentPage: {
      testsupport::TencentStandin standin;
      checkPage(openTencent(standin));
      break;
    }
    case Road::QQPage: {
      testsupport::QQConnectStandin standin;
      checkPage(openQQ(standin));
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, LeavingOriginTest, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<Row>& row) {
                           return nameOf(row.param.road) + "_" + std::to_string(row.param.status) + "_" +
                                  (row.param.method == Method::Get ? "Get" : "FormPost");
                         });

}  // namespace
