#pragma once
// The QQ web log-in: the service's "m_authorize" page in the client's window, whose redirect to
// "auth://<redirect host>" carries the token; or, when the page asks for it, the same request in the
// desktop's browser with a per-login key, whose reply comes back as a "tencent<app id>" URL with the
// token scrambled by that key. The outcome goes to the log-in delegate (the facade).
//
// A browser log-in ends when its reply comes, or as cancelled when the app is in front again or its
// page is closed without one.
//
// Every log-in sends a fresh random "state" and takes a redirect or browser reply only with it, so a
// page or program cannot hand in a token of its own. A browser reply's "cb" runs in the page only
// when it is a plain script name.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Value.h"
#include "partners/qq-connect/OpenApiDelegates.h"
#include "partners/qq-connect/TCWebViewKit.h"
#include "partners/qq-connect/TencentRequest.h"

class TCLoginViewKit;

class TCLoginViewDelegate {
 public:
  virtual ~TCLoginViewDelegate() = default;
  virtual void loginViewKitDidSucceedLogin(TCLoginViewKit&, const std::string& serial) = 0;
  // No error: the user cancelled.
  virtual void loginViewKitDidFail(TCLoginViewKit&, const std::optional<TencentError>& error,
                                   const std::string& serial) = 0;
  // The browser took the log-in: its reply may never come.
  virtual void loginViewKitWentToBrowser(TCLoginViewKit&) {}
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

inline constexpr unsigned kTencentLoginLoadLimit = 21;
inline constexpr const char* kTencentErrorTitle = "错误";

class TCLoginViewKit : public TCWebViewKit, public TCWebViewKitDelegate {
 public:
  TCLoginViewKit(std::string appId, std::string redirectURI, std::vector<std::string> permissions,
                 kit::Guarded<TCLoginViewDelegate> loginDelegate);
  ~TCLoginViewKit() override;

  // The web request; false without an app id.
  bool openWithExtraParams(const TencentParams& extraParams);
  bool open() { return openWithExtraParams({}); }
  // The browser request; false when it cannot be made or the browser did not take it.
  bool openWithSafariAndExtraParams(const TencentParams& extraParams);
  bool openWithSafari() { return openWithSafariAndExtraParams(extraParams_); }
  void loadURL(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate) override;
  // A browser reply; false when it is none of ours (another address, an unknown serial or state).
  bool handleOpenURL(const std::string& url);
  // Whether a browser log-in of this page's waits for its reply.
  bool waitsForBrowser() const { return isUseSafari_ && !loginDict_.empty(); }
  // Runs the script in the page, then closes the window.
  void doJsFun(const std::string& script);
  // Lets go of the log-in: a browser reply for it finds nothing waiting, and the page closes with
  // nothing reported.
  void abandon();

  // "tencent<app id>://<redirect host>".
  std::string getOwnBaseUrl() const;
  // The base, then "?" and the pairs, values escaped (escapes undone first), in the map's order.
  static std::string generateUrlString(const std::string& base, const std::optional<TencentParams>& params);
  // Splits on "&" and "=": the second part, unescaped, under the first; pieces without "=" skipped.
  static std::map<std::string, std::string> parseURLParams(const std::string& text);
  // A name a page may call: letters, digits, "_", "$" and "." only.
  static bool isPlainScriptName(const std::string& name);

  void setAuthorData(std::string appId, std::string redirectURI, std::vector<std::string> permissions);
  void clearData();
  void cleanUp();

  // TCWebViewKitDelegate (the kit is its own web-kit delegate)
  void webViewKitDidFinished(TCWebViewKit&, const std::optional<TencentError>& lastError) override;
  void webViewKitDidLoadWithNetworkError(TCWebViewKit&, const TencentError& error) override;
  bool webViewKitShouldStartLoad(TCWebViewKit&, const std::string& url, kit::WebNavigationType) override;

  const std::optional<std::string>& accessToken() const { return accessToken_; }
  const std::optional<std::string>& openId() const { return openId_; }
  const std::optional<kit::Date>& expirationDate() const { return expirationDate_; }
  const std::string& serial() const { return serial_; }
  void setSerial(std::string serial) { serial_ = std::move(serial); }
  void setNewloginDelegate(std::shared_ptr<TencentLoginDelegate> delegate) { newloginDelegate_ = std::move(delegate); }
  void setExtraParams(TencentParams params) { extraParams_ = std::move(params); }
  bool isUseSafari() const { return isUseSafari_; }
  unsigned loginCount() const { return loginCount_; }
  // The state the current request carries.
  const std::string& state() const { return state_; }
  const std::string& appId() const { return appId_; }

 private:
  struct BrowserLogin {
    std::string tokenKey;
    std::string state;
    std::shared_ptr<TencentLoginDelegate> delegate;
  };

  TencentParams requestParams(const TencentParams& extraParams) const;
  std::string redirectHost() const;
  void redirectCaught(const std::string& url);
  void browserAsked(const std::string& url);
  // Ends the browser log-in still waiting for its reply, if any, as cancelled, and closes the page.
  void endUnansweredBrowserLogIn();
  void closeSoon();
  void reportSuccess(const std::string& serial);
  void reportFailure(const std::optional<TencentError>& error, const std::string& serial);

  bool isUseSafari_ = false;
  bool isBrowserError_ = false;
  bool isUserCancel_ = false;
  unsigned loginCount_ = 0;
  std::optional<std::string> accessToken_;
  std::optional<std::string> openId_;
  std::optional<kit::Date> expirationDate_;
  std::string appId_;
  std::string redirectURI_;
  std::vector<std::string> permissions_;
  kit::Guarded<TCLoginViewDelegate> loginDelegate_;
  TencentParams extraParams_;
  std::map<std::string, BrowserLogin> loginDict_;
  std::string errorUrl_;
  std::string serial_;
  std::shared_ptr<TencentLoginDelegate> newloginDelegate_;
  std::string state_;
  std::optional<TencentError> lastLoadError_;
};
