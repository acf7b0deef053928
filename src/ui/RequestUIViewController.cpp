#include "ui/RequestUIViewController.h"

#include <algorithm>

#include "kit/ui/AlertView.h"
#include "net/RecipeRequest.h"
#include "net/VanuUtils.h"
#include "ui/CommunitySignIn.h"
#include "ui/PictureDownload.h"

RequestUIViewController::RequestUIViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {}

RequestUIViewController::~RequestUIViewController() { clearQueueAndRequest(); }

bool RequestUIViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation orientation) {
  return orientation == kit::Orientation::Portrait;
}

void RequestUIViewController::keep(const std::shared_ptr<kit::HttpRequest>& request) {
  // Requests that ended have nothing left to cancel; dropping them keeps a long-lived screen small.
  std::erase_if(requestArray_, [](const auto& r) { return r->isFinished() || r->isCancelled(); });
  requestArray_.push_back(request);
}

std::shared_ptr<kit::HttpRequest> RequestUIViewController::createRequest(const std::string& url) {
  auto request = net::makeRecipeRequest(url);
  keep(request);
  return request;
}

std::shared_ptr<kit::HttpRequest> RequestUIViewController::createRequest(const std::string& url,
                                                                         RequestHandler onFinished,
                                                                         RequestHandler onFailed, double timeoutSeconds,
                                                                         UserInfo userInfo) {
  auto request = createRequest(url);
  request->onFinished = std::move(onFinished);
  request->onFailed = std::move(onFailed);
  request->setTimeoutSeconds(timeoutSeconds);
  request->setUserInfo(std::move(userInfo));
  return request;
}

std::shared_ptr<kit::HttpRequest> RequestUIViewController::createFormRequest(const std::string& url) {
  auto request = net::makeRecipeRequest(url);
  request->setMethod("POST");
  keep(request);
  return request;
}

std::shared_ptr<kit::HttpRequest> RequestUIViewController::createRequestForQueue(const std::string& url) {
  return net::makeRecipeRequest(url);
}

std::shared_ptr<kit::HttpRequest> RequestUIViewController::createRequestForQueue(const std::string& url,
                                                                                 double timeoutSeconds,
                                                                                 UserInfo userInfo) {
  auto request = createRequestForQueue(url);
  request->setTimeoutSeconds(timeoutSeconds);
  request->setUserInfo(std::move(userInfo));
  return request;
}

std::shared_ptr<kit::NetworkQueue> RequestUIViewController::createRequestQueue() {
  auto queue = std::make_shared<kit::NetworkQueue>();
  queueArray_.push_back(queue);
  return queue;
}

void RequestUIViewController::queuePictureDownload(const std::string& url, const std::string& identify,
                                                   double timeoutSeconds, RequestHandler onFinished,
                                                   RequestHandler onFailed) {
  std::shared_ptr<kit::NetworkQueue> queue;
  if (!queueArray_.empty()) {
    queue = queueArray_.front();
  } else {
    queue = createRequestQueue();
    queue->setCancelsAllOnFailure(false);
  }
  auto request = createRequestForQueue(url, timeoutSeconds, {{"url", url}, {"identify", identify}});
  request->setRetriesOnTimeout(1);
  net::boundAsPicture(*request);
  request->setDownloadDestination(picturedownload::newDownloadFile());
  request->onFinished = std::move(onFinished);
  request->onFailed = std::move(onFailed);
  queue->add(request);
  queue->go(lifeGuard());
}

std::shared_ptr<kit::NetworkQueue> RequestUIViewController::createRequestQueueWithMaxConcurrentOperationCount(
    int maxConcurrent, RequestHandler onFinished, RequestHandler onFailed) {
  auto queue = createRequestQueue();
  queue->setMaxConcurrent(maxConcurrent);
  queue->onRequestFinished = std::move(onFinished);
  queue->onRequestFailed = std::move(onFailed);
  return queue;
}

void RequestUIViewController::clearQueueAndRequest() {
  for (auto& request : requestArray_) {
    request->onFinished = nullptr;
    request->onFailed = nullptr;
    request->cancel();
  }
  for (auto& queue : queueArray_) {
    queue->cancelAll();
    queue->onRequestFinished = nullptr;
    queue->onRequestFailed = nullptr;
    queue->onQueueFinished = nullptr;
  }
}

void RequestUIViewController::showAlertWithNoNetwork(bool suppressed) {
  if (suppressed || showDone_) return;
  kit::AlertView::make(kNoNetworkTitle, "", nullptr, kAlertButton)->show();
  showDone_ = true;
}

void RequestUIViewController::showAlertWhenFail() {
  if (failshowDone_) return;
  kit::AlertView::make(kRequestFailedTitle, "", nullptr, kAlertButton)->show();
  failshowDone_ = true;
}

bool RequestUIViewController::showActionSheetWhenNotLogin() {
  if (VanuUtils::isLogin()) return false;
  // "注册" leads to the sign-up screen; "登录" is the subclass's.
  auto sheet = kit::ActionSheet::make(ui::kSignInSheetTitle, this, "取消", "", {"登录", "注册"});
  sheet->setTag(kLoginSheetTag);
  sheet->showInView(&view());
  return true;
}

void RequestUIViewController::actionSheetClickedButton(kit::ActionSheet&, int buttonIndex) {
  if (buttonIndex == ui::kSignInSheetSignUp) ui::presentSignUp(*this);
}
