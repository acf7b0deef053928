#pragma once
// The modal web dialog of the open platform's authorization page, shown when no Sina Weibo app
// takes the log-in: it loads "/2/oauth2/authorize" with the client's parameters, refuses every
// navigation to the redirect address and hands the code (or the failure fields) to its delegate.
// A page that fails to load ends the dialog as a failure ("error_code" 203, the engine's reason as
// "error_description"), so the user is told instead of facing an empty dialog.
// It clears the open platform's cookies (only that site's) so that no earlier web log-in is reused.
// Once shown it is kept by the window's view tree until it hides. Main thread only.

#include <map>
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/View.h"
#include "kit/ui/WebView.h"

class SinaWeiboAuthorizeView;

class SinaWeiboAuthorizeViewDelegate {
 public:
  virtual ~SinaWeiboAuthorizeViewDelegate() = default;
  virtual void authorizeViewDidRecieveAuthorizationCode(SinaWeiboAuthorizeView&, const std::string& /*code*/) {}
  virtual void authorizeViewDidFailWithErrorInfo(SinaWeiboAuthorizeView&,
                                                 const std::map<std::string, std::string>& /*errorInfo*/) {}
  virtual void authorizeViewDidCancel(SinaWeiboAuthorizeView&) {}

  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

class SinaWeiboAuthorizeView : public kit::View, public kit::WebViewDelegate {
 public:
  static constexpr const char* kCloseImage = "SinaWeibo.bundle/images/close.png";

  // Keeps a copy of the parameters; the redirect address is their "redirect_uri".
  static std::shared_ptr<SinaWeiboAuthorizeView> create(std::map<std::string, std::string> authParams,
                                                        kit::Guarded<SinaWeiboAuthorizeViewDelegate> delegate);
  SinaWeiboAuthorizeView(std::map<std::string, std::string> authParams,
                         kit::Guarded<SinaWeiboAuthorizeViewDelegate> delegate);
  ~SinaWeiboAuthorizeView() override;

  // The authorization page's address for these parameters.
  std::string authorizeUrl() const;
  void show();
  void hide();
  // The close button.
  void cancel();
  bool isShown() const { return shown_; }

  kit::WebView& webView() { return *webView_; }
  kit::Button& closeButton() { return *closeButton_; }
  kit::ActivityIndicator& indicatorView() { return *indicatorView_; }
  const std::string& appRedirectURI() const { return appRedirectURI_; }

  bool shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType) override;
  void webViewDidStartLoad(kit::WebView&) override;
  void webViewDidFinishLoad(kit::WebView&) override;
  void webViewStoppedUnanswered(kit::WebView&) override;
  void didFailLoad(kit::WebView&, const kit::WebLoadFailure& failure) override;

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;

 private:
  bool isRedirect(const std::string& url) const;
  static constexpr kit::Rect kCloseFrame{2, 2, 29, 29};
  // The web page's frame in the dialog, clear of the close button.
  kit::Rect webFrame() const;
  void sizeToFitOrientation(kit::Orientation orientation);
  void deviceOrientationDidChange();
  void updateWebOrientation();

  std::shared_ptr<kit::WebView> webView_;
  std::shared_ptr<kit::Button> closeButton_;
  // The window owns the background and the background the dialog: the dialog only looks at it.
  std::weak_ptr<kit::View> modalBackgroundView_;
  std::shared_ptr<kit::ActivityIndicator> indicatorView_;
  kit::Orientation previousOrientation_ = kit::Orientation::Unknown;
  kit::Guarded<SinaWeiboAuthorizeViewDelegate> delegate_;
  std::string appRedirectURI_;
  std::map<std::string, std::string> authParams_;
  bool shown_ = false;
};
