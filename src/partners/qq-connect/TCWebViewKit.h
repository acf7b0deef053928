#pragma once
// A window of the QQ Connect client's own, laid over the app: a navigation bar with "关闭" and a
// web page. It slides in from the left while the app's other windows slide aside, and out again
// (they come back) when it closes; a second close while one runs does nothing. The page's questions
// and failures go to the kit's delegate: a cancelled load as a content error, an interrupted frame
// dropped, anything else as a network error.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "kit/ui/Window.h"
#include "partners/qq-connect/TCWebViewController.h"

class TCWebViewKit;

class TCWebViewKitDelegate {
 public:
  virtual ~TCWebViewKitDelegate() = default;
  virtual void webViewKitDidFinished(TCWebViewKit&, const std::optional<TencentError>& /*lastError*/) {}
  virtual void webViewKitDidLoadWithContentError(TCWebViewKit&, const TencentError&) {}
  virtual void webViewKitDidLoadWithNetworkError(TCWebViewKit&, const TencentError&) {}
  virtual bool webViewKitShouldStartLoad(TCWebViewKit&, const std::string& /*url*/, kit::WebNavigationType) {
    return true;
  }
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

inline constexpr const char* kTencentCloseTitle = "关闭";

class TCWebViewKit : public TCWebViewControllerDelegate {
 public:
  TCWebViewKit() = default;
  TCWebViewKit(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate);
  ~TCWebViewKit() override;
  TCWebViewKit(const TCWebViewKit&) = delete;
  TCWebViewKit& operator=(const TCWebViewKit&) = delete;

  // Builds the window with the page and slides it in.
  bool open();
  bool openWithUrl(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate);
  // A page for the caller to show, with no window.
  std::shared_ptr<TCWebViewController> getViewControllerWithUrl(std::string url, std::string title,
                                                                kit::Guarded<TCWebViewKitDelegate> delegate);
  // Loads the address in the page when there is one, else opens the window.
  virtual void loadURL(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate);
  // The "关闭" button: the page ends, then the window closes.
  void onClickClose();
  void doClose();
  void doCloseWithNotAnimation();

  // TCWebViewControllerDelegate
  void webViewControllerDidClose(TCWebViewController&, const std::optional<TencentError>& lastError) override;
  void webViewControllerDidFailLoad(TCWebViewController&, const TencentError& error) override;
  bool webViewControllerShouldStartLoad(TCWebViewController&, const std::string& url,
                                        kit::WebNavigationType type) override;

  kit::Window* window() const { return window_.get(); }
  TCWebViewController* webViewController() const { return webViewController_.get(); }
  bool isClosing() const { return isClosing_; }
  const std::string& requestUrl() const { return requestUrl_; }
  void setRequestUrl(std::string url) { requestUrl_ = std::move(url); }
  const std::string& webTitle() const { return webTitle_; }
  void setWebTitle(std::string title) { webTitle_ = std::move(title); }
  kit::Guarded<TCWebViewKitDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<TCWebViewKitDelegate> delegate) { delegate_ = delegate; }
  // How many times the window slid out (tests).
  int closeCount() const { return closeCount_; }

 protected:
  void closeWindow();
  const kit::LifeGuard& kitGuard() const { return kitGuard_; }

 private:
  void moveOtherWindowsOut();
  void moveOtherWindowsIn(bool animated);
  void moveWindowOut(bool animated);
  void close(bool animated);

  std::shared_ptr<TCWebViewController> webViewController_;
  bool isClosing_ = false;
  std::string requestUrl_;
  std::string webTitle_;
  kit::Guarded<TCWebViewKitDelegate> delegate_;
  std::shared_ptr<kit::Window> window_;
  std::vector<kit::Window*> windowsArray_;
  kit::Guarded<kit::Window> keywindow_;
  int closeCount_ = 0;
  kit::LifeGuard kitGuard_;  // animations finishing after the kit is gone do nothing
};
