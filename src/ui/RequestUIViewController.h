#pragma once
// The base of the screens that call the recipe service. It makes and keeps their HTTP requests and
// network queues and cancels them all when the screen goes (a request of a screen that is gone
// calls nobody), shows each of the two network alerts at most once in the screen's life, and offers
// the log-in or sign-up sheet.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/NetworkQueue.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/ViewController.h"

class RequestUIViewController : public kit::ViewController, public kit::ActionSheetDelegate {
 public:
  static constexpr const char* kNoNetworkTitle = "您的网络好像出问题了!请检查网络!";
  static constexpr const char* kRequestFailedTitle = "网络请求失败!";
  static constexpr const char* kAlertButton = "确定";
  static constexpr int kLoginSheetTag = 1234;

  using RequestHandler = std::function<void(kit::HttpRequest&)>;
  using UserInfo = std::map<std::string, std::string>;

  explicit RequestUIViewController(std::string nibName = {});
  ~RequestUIViewController() override;

  // Portrait only.
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation orientation) override;

  // A GET request kept by this screen; start it with start(lifeGuard()) so that its callbacks die
  // with the screen.
  std::shared_ptr<kit::HttpRequest> createRequest(const std::string& url);
  // The same with its callbacks, time-out and user info set.
  std::shared_ptr<kit::HttpRequest> createRequest(const std::string& url, RequestHandler onFinished,
                                                  RequestHandler onFailed, double timeoutSeconds,
                                                  UserInfo userInfo = {});
  // A form POST request kept by this screen.
  std::shared_ptr<kit::HttpRequest> createFormRequest(const std::string& url);
  // A GET request for a queue: not kept here (the queue holds it) and without callbacks of its own.
  std::shared_ptr<kit::HttpRequest> createRequestForQueue(const std::string& url);
  std::shared_ptr<kit::HttpRequest> createRequestForQueue(const std::string& url, double timeoutSeconds,
                                                          UserInfo userInfo = {});
  // A network queue kept by this screen; start it with go(lifeGuard()).
  std::shared_ptr<kit::NetworkQueue> createRequestQueue();
  std::shared_ptr<kit::NetworkQueue> createRequestQueueWithMaxConcurrentOperationCount(int maxConcurrent,
                                                                                       RequestHandler onFinished,
                                                                                       RequestHandler onFailed);
  // A recipe picture downloaded to a file of its own (see PictureDownload.h) on this screen's first
  // queue, made on first use so that one missing picture does not stop the others; retried once on
  // a time-out. The user info holds "url" and "identify".
  void queuePictureDownload(const std::string& url, const std::string& identify, double timeoutSeconds,
                            RequestHandler onFinished, RequestHandler onFailed);
  // Cancels every kept request and queue; none of them calls back afterwards.
  void clearQueueAndRequest();

  // "您的网络好像出问题了!请检查网络!", at most once per screen; `suppressed` shows nothing.
  void showAlertWithNoNetwork(bool suppressed = false);
  // "网络请求失败!", at most once per screen (never when the screen set failshowDone).
  void showAlertWhenFail();
  // Without a logged-in user ("vanu_uid" empty) shows the "请登录或注册" sheet and returns true.
  bool showActionSheetWhenNotLogin();
  // The sheet's "注册" (index 1) presents the sign-up screen ("RegViewController", made through the
  // kit's screen factory) in a navigation controller of its own, modally. A subclass that handles
  // "登录" calls this for the other buttons.
  void actionSheetClickedButton(kit::ActionSheet& sheet, int buttonIndex) override;

  const std::vector<std::shared_ptr<kit::HttpRequest>>& requestArray() const { return requestArray_; }
  const std::vector<std::shared_ptr<kit::NetworkQueue>>& queueArray() const { return queueArray_; }
  bool showDone() const { return showDone_; }
  bool failshowDone() const { return failshowDone_; }

 protected:
  // A screen whose request failures need no alert sets this at construction.
  void setFailshowDone(bool done) { failshowDone_ = done; }

 private:
  void keep(const std::shared_ptr<kit::HttpRequest>& request);

  std::vector<std::shared_ptr<kit::HttpRequest>> requestArray_;
  std::vector<std::shared_ptr<kit::NetworkQueue>> queueArray_;
  bool showDone_ = false;
  bool failshowDone_ = false;
};
