#pragma once
// The one object through which the app talks to QQ Connect (QQ Zone): it holds the session (token,
// expiry, open id), runs the Open API calls and turns each reply into a callback on its session
// delegate. The app makes one per screen or sender, restores a stored session through the setters
// (TencentOAuthStore) and calls an API operation; it stores nothing itself. Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Value.h"
#include "partners/qq-connect/APIBase.h"
#include "partners/qq-connect/OpenApiDelegates.h"
#include "kit/Timer.h"
#include "partners/qq-connect/TCLoginViewKit.h"
#include "partners/qq-connect/TCParamDictionaries.h"
#include "partners/qq-connect/TCUiKit.h"
#include "partners/qq-connect/TencentRequest.h"

inline constexpr const char* kTencentNetworkErrorTitle = "网络错误";
inline constexpr const char* kTencentNetworkErrorMessage = "网络连接不可用。";
inline constexpr const char* kTencentAlertButton = "我知道啦";
inline constexpr const char* kTencentStoryTitle = "分享";
inline constexpr const char* kTencentStoryPagePath = "/open/mobile/sendstory/sdk_sendstory_v1.3.html";
inline constexpr const char* kTencentHeadpicTooLarge = "设置头像图片过大, 需要小于(3264 * 2448)";

class TencentOAuth : public OpenApiFacade,
                     public APIBaseDelegate,
                     public TCLoginViewDelegate,
                     public setHeadImageDelegate,
                     public TCWebViewKitDelegate {
 public:
  // Converts the app id; one the converter refuses leaves the object unset (valid() false).
  // Otherwise registers with the QQ Zone app bridge, refreshes the remote policy and starts the
  // statistics module when the policy allows it.
  TencentOAuth(const std::string& appId, kit::Guarded<TencentSessionDelegate> delegate);
  ~TencentOAuth() override;
  TencentOAuth(const TencentOAuth&) = delete;
  TencentOAuth& operator=(const TencentOAuth&) = delete;

  bool valid() const { return !appId_.empty(); }
  // The guard the weak references to this facade watch (one for all its roles).
  const kit::LifeGuard& lifeGuard() const { return OpenApiFacade::lifeGuard(); }

  // ---- the session -------------------------------------------------------------------------------
  std::string appId() const override { return appId_; }
  std::optional<std::string> accessToken() const override { return accessToken_; }
  void setAccessToken(std::optional<std::string> token) override { accessToken_ = std::move(token); }
  std::optional<kit::Date> expirationDate() const override { return expirationDate_; }
  void setExpirationDate(std::optional<kit::Date> date) override { expirationDate_ = date; }
  std::optional<std::string> openId() const override { return openId_; }
  void setOpenId(std::optional<std::string> openId) override { openId_ = std::move(openId); }
  const std::optional<std::string>& localAppId() const { return localAppId_; }
  void setLocalAppId(std::optional<std::string> id) { localAppId_ = std::move(id); }
  const std::string& redirectURI() const { return redirectURI_; }
  void setRedirectURI(std::string uri) { redirectURI_ = std::move(uri); }
  const std::vector<std::string>& permissions() const { return permissions_; }
  void setPermissions(std::vector<std::string> permissions) { permissions_ = std::move(permissions); }
  const std::optional<std::string>& userNick() const { return userNick_; }
  kit::Guarded<TencentSessionDelegate> sessionDelegate() const { return sessionDelegate_; }
  // Stores the delegate and registers it with the QQ Zone app bridge again.
  void setSessionDelegate(kit::Guarded<TencentSessionDelegate> delegate);

  // A token and an expiry strictly after now.
  bool isSessionValid() const;
  bool isOpenIdValid() const { return openId_.has_value(); }
  // Empties the session; tencentDidLogout goes to the session delegate, else to `delegate`.
  void logout(kit::Guarded<TencentSessionDelegate> delegate);

  // ---- log-in ------------------------------------------------------------------------------------
  // Through the QQ Zone app when it can take the log-in, else in the in-app web view; the flag is
  // not passed on (the browser is reached only from inside the web log-in).
  bool authorize(const std::vector<std::string>& permissions, bool inSafari);
  bool authorize(const std::vector<std::string>& permissions, std::optional<std::string> localAppId, bool inSafari);
  bool authorizeWithPermissions(std::vector<std::string> permissions, const TencentParams& extraParams,
                                std::shared_ptr<TencentLoginDelegate> delegate, bool inSafari);
  // The in-app web log-in; false when it could not start.
  bool authorizeWithTencentAppAuthInSafari(bool inSafari, const std::vector<std::string>& permissions,
                                           const TencentParams& extraParams,
                                           std::shared_ptr<TencentLoginDelegate> delegate);
  // More permissions for the running session ("isadd"); false with no list or no token.
  bool incrAuthWithPermissions(const std::vector<std::string>& permissions);
  bool reauthorizeWithPermissions(const std::vector<std::string>& permissions);
  // A token from a dialog: stored, then the open id is looked up ("m_me").
  void tencentDialogLogin(const std::string& token, kit::Date expirationDate);
  // Looks the open id up for the log-in of this serial; false without a valid session or serial.
  bool getOpenId(const std::string& serial);
  // The log-in outcomes when the facade is its own log-in delegate.
  void tencentDidLogin();
  void tencentDidNotLogin(bool cancelled);
  void tencentDidNotNetWork();
  // The log-in delegate standing for this facade.
  std::shared_ptr<TencentLoginDelegate> selfLoginDelegate();
  // Lets go of the log-in under way (the QQ Zone app's, the page's or the browser's): nothing of it
  // is reported, its page closes, and an answer coming later finds nothing waiting.
  void abandonLogIn();
  TCLoginViewKit* loginViewKit() const { return loginViewKit_.get(); }
  // The network watch of a web log-in: false (and tencentDidNotNetWork) when there is no network;
  // while it runs, an outage shows the "网络错误" alert once.
  bool StartNotifyNetWork();
  void StopNotifyNetWork();

  // TCLoginViewDelegate
  void loginViewKitDidSucceedLogin(TCLoginViewKit& kit, const std::string& serial) override;
  void loginViewKitDidFail(TCLoginViewKit& kit, const std::optional<TencentError>& error,
                           const std::string& serial) override;
  void loginViewKitWentToBrowser(TCLoginViewKit& kit) override;

  // ---- Open API operations: false, sending nothing, without a valid session and open id ----------
  bool getUserInfo();
  bool getListAlbum();
  bool getListPhotoWithParams(const TCMutableDictionary& params);
  bool addShareWithParams(const TCMutableDictionary& params);
  bool uploadPicWithParams(const TCMutableDictionary& params);
  bool addAlbumWithParams(const TCMutableDictionary& params);
  bool addOneBlogWithParams(const TCMutableDictionary& params);
  bool checkPageFansWithParams(const TCMutableDictionary& params);
  bool addTopicWithParams(const TCMutableDictionary& params);
  bool getVipInfo();
  bool getVipRichInfo();
  bool matchNickTips(const TCMutableDictionary& params);
  bool getIntimateFriends(const TCMutableDictionary& params);

  // ---- head picture and story: false without a valid session and open id ------------------------
  // Largest head picture taken, in pixels (3264 x 2448).
  static constexpr double kMaxHeadpicPixels = 3264.0 * 2448.0;
  // A PNG larger than this goes as JPEG.
  static constexpr std::size_t kHeadpicPngLimit = 102400;
  // The head-picture screen in the client's own window ("pic" the picture, "filename" its name); a
  // missing or too large picture answers setUserHeadpicResponse at once.
  bool setUserHeadpic(const TCMutableDictionary& params);
  // The same screen handed back in `viewController` for the caller to show.
  bool setUserHeadpic(const TCMutableDictionary& params, std::shared_ptr<kit::ViewController>* viewController);
  // setHeadImageDelegate: uploads the cut ("user/set_user_face"); its sequence number, or -1.
  std::int32_t didFinishedSetUserLocalPic(SetHeadImageViewController& screen, const kit::Image& image,
                                          const std::string& fileName) override;
  // The screen closes a moment later (tencentOAuthDoCloseViewController first).
  bool didCancelled(SetHeadImageViewController& screen) override;
  // A story to QQ Zone friends: through the QQ Zone app when it is recent enough, else the story
  // page in the client's web window ("分享").
  bool sendStory(const TCMutableDictionary& params, const std::vector<std::string>& friendList);
  // A non-blank "title", else the "分享失败" alert and false.
  bool checkSendStoryParam(const TCMutableDictionary& params, const std::vector<std::string>& friendList);
  // TCWebViewKitDelegate: the story page's end ("tencent<app id>://...sendStory...") closes it.
  bool webViewKitShouldStartLoad(TCWebViewKit& kit, const std::string& url, kit::WebNavigationType type) override;
  TCUiKit* tcUiKit() const { return tcUiKit_.get(); }

  // Cancels and drops the first live call whose user data is this value.
  bool cancel(const kit::Value& userData);
  void deleteAPIRequestBySeq(const std::string& seq);
  std::size_t liveRequestCount() const { return apiRequests_.size(); }

  // ---- URLs ----------------------------------------------------------------------------------------
  // Every URL of the "tencent<app id>" scheme: the QQ Zone app bridge first, which hands the rest
  // (the browser log-in's reply) to the registered facade.
  static bool HandleOpenURL(const std::string& url);
  bool handleOpenURL(const std::string& url) override;
  // Whether this facade's log-in is out in the QQ Zone app or the browser, its answer not yet come.
  bool waitsOutsideTheApp() const;
  // "tencent<app id>://<redirect host>".
  std::string getOwnBaseUrl() const;

  // ---- direct requests (no APIBase; the reply goes to `delegate`) ---------------------------------
  std::shared_ptr<TencentRequest> requestWithParams(TencentParams params,
                                                    kit::Guarded<TencentRequestDelegate> delegate);
  std::shared_ptr<TencentRequest> requestWithMethodName(const std::string& method, TencentParams params,
                                                        const std::string& httpMethod,
                                                        kit::Guarded<TencentRequestDelegate> delegate);
  std::shared_ptr<TencentRequest> requestWithGraphPath(const std::string& path, TencentParams params,
                                                       const std::string& httpMethod,
                                                       kit::Guarded<TencentRequestDelegate> delegate);
  std::shared_ptr<TencentRequest> openUrl(const std::string& url, TencentParams params, const std::string& httpMethod,
                                          kit::Guarded<TencentRequestDelegate> delegate);

  // ---- the session delegate's answers, as the facade passes them on -------------------------------
  bool tencentNeedPerformIncrAuth(const std::vector<std::string>& permissions);
  bool tencentNeedPerformReAuth();
  void tencentDidUpdate();
  void tencentFailedUpdate(int reason);

  // APIBaseDelegate: upload progress, handed on with the call's user data.
  void apiBaseDidSendBodyData(APIBase& api, std::int32_t bytesWritten, std::int32_t totalBytesWritten,
                              std::int32_t totalBytesExpectedToWrite) override;

  // ---- text helpers --------------------------------------------------------------------------------
  // Splits "a=1&b=2" with the values' escapes undone.
  static std::map<std::string, std::string> parseURLParams(const std::string& query);
  static std::optional<kit::Value> JSONValue(const std::optional<std::string>& text);
  // "\n" (two characters) -> line feed, "&#92;" -> "\", "&#39;" -> "'", "&quot;", "&lt;", "&gt;".
  static std::optional<std::string> stringByTCOSDKReplacingHtmlEscapes(const std::optional<std::string>& text);

 private:
  using SessionCallback = void (TencentSessionDelegate::*)(const APIResponse&);
  enum class Convert { No, Yes };
  struct ApiCall {
    const char* path;
    const char* httpMethod;
    SessionCallback callback;
    Convert convert = Convert::No;
    const char* usageReport = nullptr;
    bool reportsProgress = false;
    bool toHeadImageScreen = false;  // the answer goes to the head-picture screen first
  };

  class OpenIdLookup;
  bool callApi(const ApiCall& call, TCMutableDictionary params);
  // The call's sequence number, -1 when nothing was sent.
  std::int32_t startApi(const ApiCall& call, TCMutableDictionary params);
  void getOpenIdResponse(const APIResponse& response);
  void openIdLookupFinished(const std::string& body);
  void onTimer();
  static void showNetworkAlert();
  void apiResponse(const ApiCall& call, const APIResponse& response);
  void getUserInfoResponse(const APIResponse& response, bool forCaller);
  bool openHeadImageScreen(const TCMutableDictionary& params, std::shared_ptr<kit::ViewController>* viewController);
  TCUiKit& ensureUiKit();
  bool isStoryDialog(const TCWebViewKit& kit) const;
  std::string openApiUrl(const std::string& path) const;

  std::map<std::string, std::shared_ptr<APIBase>> apiRequests_;
  std::optional<std::string> accessToken_;
  std::optional<kit::Date> expirationDate_;
  kit::Guarded<TencentSessionDelegate> sessionDelegate_;
  std::optional<std::string> localAppId_;
  std::optional<std::string> openId_;
  std::string redirectURI_;
  std::vector<std::string> permissions_;
  std::shared_ptr<TencentRequest> request_;
  std::optional<std::string> userNick_;
  bool userGetUserInfo_ = true;
  std::string appId_;
  std::map<std::string, std::shared_ptr<TencentLoginDelegate>> loginDict_;
  std::shared_ptr<TencentLoginDelegate> selfLogin_;
  std::unique_ptr<OpenIdLookup> openIdLookup_;
  std::unique_ptr<TCLoginViewKit> loginViewKit_;
  std::unique_ptr<kit::Timer> timer_;
  bool outageShown_ = false;
  std::unique_ptr<TCUiKit> tcUiKit_;
  kit::Timer closeTimer_;
};
