#pragma once
// The client of the Tencent Weibo open platform. It logs the user in (through the Tencent Weibo app,
// else the platform's web page), keeps the token in the keychain so that every engine made later
// for the same app key finds it, refreshes an expired token before an API call (asynchronously: the
// call waits, the main loop does not) and routes each reply to the caller's success or failure.
//
// Every call ends in exactly one of the caller's two callbacks, unless the caller is gone by then.
// A log-in through the app waits for the app's reply, which the application hands to the one engine
// waiting for it (handleAppReply); the application active again with no reply ends it as cancelled.
// The application makes an engine for each use; state shared between engines lives in the keychain
// (service "TC_" + app key + "_WeiBoServiceName") and in the process-wide reload flag.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/LifeGuard.h"
#include "kit/Value.h"
#include "kit/ui/ViewController.h"
#include "partners/tencent-weibo/TCWBAuthorizeViewController.h"
#include "partners/tencent-weibo/TCWBError.h"
#include "partners/tencent-weibo/TCWBRequest.h"
#include "partners/tencent-weibo/TCWBText.h"
#include "partners/tencent-weibo/WBApi.h"

// The caller of a log-in or API call: its two outcomes, bound to its lifetime. Success gets the
// parsed reply (null for a log-in); failure gets the error (nullptr for an app log-in failure and
// for a given token that has already expired; error 101 with code key "203" for a log-in the user
// cancelled: the page closed, or back from the app without its reply).
struct TCWBCallbacks {
  kit::LifeToken owner;
  const void* delegate = nullptr;  // identifies the caller for cancelSpecifiedDelegateAllRequest
  std::function<void(const kit::Value&)> onSuccess;
  std::function<void(const TCWBError*)> onFailure;

  template <class Owner>
  static TCWBCallbacks of(const Owner* caller, std::function<void(const kit::Value&)> success,
                          std::function<void(const TCWBError*)> failure) {
    return {caller->lifeGuard().token(), caller, std::move(success), std::move(failure)};
  }
  void succeed(const kit::Value& result) const;
  void fail(const TCWBError* error) const;
};

// A caller of the engine's composers: the post's start, then its outcome straight from the engine
// (the composer never sees it).
struct TCWBPostCallbacks {
  TCWBCallbacks post;
  std::function<void()> onPostStart;

  void postStarted() const {
    if (onPostStart && post.owner.alive()) onPostStart();
  }
};

using TCWBText = std::optional<std::string>;  // an argument that may be left out

class TCWBEngine : public WBRequestDelegate, public WBApiDelegate, public TCWBAuthorizeViewControllerDelegate {
 public:
  // Keychain account names.
  static constexpr const char* kAccessTokenItem = "WeiBoAccessToken";
  static constexpr const char* kOpenIdItem = "WeiBoOpenId";
  static constexpr const char* kOpenKeyItem = "WeiBoOpenKey";
  static constexpr const char* kExpireTimeItem = "WeiBoExpireTime";
  static constexpr const char* kSSOAuthItem = "isSSOAuth";
  static constexpr const char* kRefreshTokenItem = "WeiBoRefreshToken";
  static constexpr const char* kNameItem = "WeiBoName";
  // Error codes of this engine beyond the request's (TCSDKErrorDomain).
  static constexpr int kExpiredWithoutRefreshToken = 201;
  static constexpr int kRefreshWithoutReply = 202;
  static constexpr int kNotLoggedIn = 204;      // no usable token or open id: nothing was sent
  static constexpr int kMissingArgument = 205;  // a required person argument was missing

  TCWBEngine(std::string appKey, std::string appSecret, std::string redirectUrl);
  ~TCWBEngine() override;
  TCWBEngine(const TCWBEngine&) = delete;
  TCWBEngine& operator=(const TCWBEngine&) = delete;
  const kit::LifeGuard& lifeGuard() const { return guard_; }

  // --- Lifecycle and log-in ---
  void cancelAllRequest();
  void cancelSpecifiedDelegateAllRequest(const void* delegate);
  std::string serviceName() const;  // "TC_" + app key + "_WeiBoServiceName"
  static std::string serviceNameFor(const std::string& appKey);
  bool saveAuthorizeDataToKeychain();
  void readAuthorizeDataFromKeychain();
  bool deleteAuthorizeDataInKeychain();
  std::string deviceIPAdress() const;
  bool isAuthorizeExpired() const;  // an expiry is set and has passed
  bool isLoggedIn() const { return !name_.empty() && !accessToken_.empty(); }
  void logInWithDelegate(TCWBCallbacks callbacks);
  void logInWithAccessToken(std::string accessToken, const std::string& expiredTime, std::string openID,
                            std::string refreshToken, TCWBCallbacks callbacks);
  // Deletes the user's folder under Documents/"TecentMicroBlogSdk" and the keychain data; true
  // when the keychain data was deleted.
  bool logOut();
  // Lets go of the log-in under way: none of its callbacks follows, and what the app or the page
  // answers for it later is neither stored nor told.
  void abandonLogIn();
  // Whether this engine's log-in waits for the Tencent Weibo app's reply.
  bool waitsForApp() const;

  // --- The Tencent Weibo app's answers (the application routes them here) ---
  // A "wb" URL: the reply reaches the engine whose log-in waits for the app, whose caller hears the
  // outcome; a reply of our scheme that does not read, or whose token names another state than the
  // log-in's, is dropped and the log-in waits on. With no log-in waiting, the board is not read and
  // nothing is stored. True when the URL carried a reply that was taken.
  static bool handleAppReply(const std::string& url);

  // --- The client's own composers ---
  // Logs the user in first when needed (returning at once), then presents the composer over the
  // root screen; nothing is shown when the log-in fails.
  void UIBroadCastMsgWithContent(std::string content, std::optional<kit::Image> image, TCWBParams parReserved,
                                 TCWBPostCallbacks callbacks);
  void UICreatRebroadWithContent(std::string content, std::string imageRefURL, std::string videoImageRefURL,
                                 TCWBParams parReserved, TCWBPostCallbacks callbacks);

  // --- API calls (format "json" in the application) ---
  void postTextTweet(const std::string& format, TCWBText content, TCWBText clientIP, TCWBText longitude,
                     TCWBText latitude, TCWBParams parReserved, TCWBCallbacks callbacks);
  void postPictureTweet(const std::string& format, TCWBText content, TCWBText clientIP, std::optional<TCWBData> pic,
                        TCWBText compatibleFlag, TCWBText longitude, TCWBText latitude, TCWBParams parReserved,
                        TCWBCallbacks callbacks);
  void postPictureURLTweet(const std::string& format, TCWBText content, TCWBText clientIP, TCWBText picURL,
                           TCWBText compatibleFlag, TCWBText longitude, TCWBText latitude, TCWBParams parReserved,
                           TCWBCallbacks callbacks);
  void getHomeTimeline(const std::string& format, int pageFlag, int pageTime, int reqNum, int type, int contentType,
                       TCWBParams parReserved, TCWBCallbacks callbacks);
  void getUserTimeline(const std::string& format, int pageFlag, int pageTime, int reqNum, TCWBText lastid,
                       TCWBText fopenID, TCWBText name, int type, int contentType, TCWBParams parReserved,
                       TCWBCallbacks callbacks);
  void gethtTimeline(const std::string& format, int reqNum, TCWBText tweetID, TCWBText time, int pageFlag, int flag,
                     TCWBText htText, TCWBText htID, int type, int contentType, TCWBParams parReserved,
                     TCWBCallbacks callbacks);
  void gethtRecentUsed(const std::string& format, int reqNum, int page, int sortType, TCWBParams parReserved,
                       TCWBCallbacks callbacks);
  void getTransTweet(const std::string& format, int flag, TCWBText rootID, int pageFlag, TCWBText pageTime, int reqNum,
                     TCWBText tweetID, TCWBParams parReserved, TCWBCallbacks callbacks);
  void gethtFavList(const std::string& format, int reqNum, int pageFlag, TCWBText pageTime, TCWBText lastID,
                    TCWBParams parReserved, TCWBCallbacks callbacks);
  void getUserInfo(const std::string& format, TCWBParams parReserved, TCWBCallbacks callbacks);
  void getOtherUserInfo(const std::string& format, TCWBText name, TCWBText openID, TCWBParams parReserved,
                        TCWBCallbacks callbacks);
  void getInfos(const std::string& format, TCWBText names, TCWBText fopenids, TCWBParams parReserved,
                TCWBCallbacks callbacks);
  void getFriendIdolList(const std::string& format, int reqNum, int startIndex, int install, TCWBParams parReserved,
                         TCWBCallbacks callbacks);
  void getFriendFansList(const std::string& format, int reqNum, int startIndex, int mode, int install, int sex,
                         TCWBParams parReserved, TCWBCallbacks callbacks);
  void getFriendMutualList(const std::string& format, TCWBText name, TCWBText fopenID, int reqNum, int startIndex,
                           int install, TCWBParams parReserved, TCWBCallbacks callbacks);
  void getFriendIntimateList(const std::string& format, int reqNum, TCWBParams parReserved, TCWBCallbacks callbacks);
  void checkFriend(const std::string& format, TCWBText names, TCWBText fopenIDs, int flag, TCWBParams parReserved,
                   TCWBCallbacks callbacks);
  void addFriends(const std::string& format, TCWBText names, TCWBText openIDs, TCWBParams parReserved,
                  TCWBCallbacks callbacks);
  void getAroundNews(const std::string& format, TCWBText longitude, TCWBText latitude, const std::string& pageInfo,
                     int pageSize, TCWBParams parReserved, TCWBCallbacks callbacks);
  void getAroundPeople(const std::string& format, TCWBText longitude, TCWBText latitude, const std::string& pageInfo,
                       int pageSize, int gender, TCWBParams parReserved, TCWBCallbacks callbacks);
  void rebroadWB(const std::string& format, TCWBText content, TCWBText clientip, TCWBText longitude, TCWBText latitude,
                 TCWBText reid, TCWBPostDataType postDataType, TCWBCallbacks callbacks);
  void repeatMsg(const std::string& format, TCWBText content, TCWBText clientip, TCWBText longitude, TCWBText latitude,
                 TCWBText picURL, TCWBText videoURL, TCWBText musicURL, TCWBText musicTitle, TCWBText musicAuthor,
                 TCWBText syncflag, TCWBText compatibleflag, TCWBParams parReserved, TCWBCallbacks callbacks);
  void getViedoMsg(const std::string& format, TCWBText videoURL, TCWBCallbacks callbacks);
  // Reverse geocoding, straight to its own host: no common values, refresh or keychain.
  void getMapRegoc(const std::string& lnglat, const std::string& reqSrc, TCWBParams parReserved,
                   TCWBCallbacks callbacks);

  // The generic call behind every API operation: method path under "/api/".
  void initRequest(const std::string& methodName, const std::string& httpMethod, TCWBParams params,
                   TCWBPostDataType postDataType, TCWBCallbacks callbacks);

  // --- Callbacks of the web page, the app log-in and the requests ---
  void authorizeDidSucceedWithAccessToken(TCWBAuthorizeViewController&, const std::string& fragment) override;
  void authorizeDidFailuredWithError(TCWBAuthorizeViewController&, const TCWBError& error) override;
  void onLoginSuccessed(const std::string& name, const WBToken& token) override;
  void onLoginFailed(int code, const std::string& message) override;
  void requestDidFinishLoadingWithResult(TCWBRequest& request, const kit::Value& result) override;
  void requestDidFailWithError(TCWBRequest& request, const TCWBError& error) override;

  // --- Properties ---
  const std::string& appKey() const { return appKey_; }
  const std::string& appSecret() const { return appSecret_; }
  const std::string& accessToken() const { return accessToken_; }
  const std::string& name() const { return name_; }
  const std::string& openId() const { return openId_; }
  const std::string& openKey() const { return openKey_; }
  const std::string& refreshToken() const { return refreshToken_; }
  double expireTime() const { return expireTime_; }
  const std::string& redirectURI() const { return redirectURI_; }
  bool isRefreshTokenSuccess() const { return isRefreshTokenSuccess_; }
  bool isSSOAuth() const { return isSSOAuth_; }
  void setRootViewController(kit::Guarded<kit::ViewController> root) { rootViewController_ = root; }
  kit::ViewController* rootViewController() const { return rootViewController_.get(); }
  // Requests started and not yet answered.
  std::size_t runningRequestCount() const;

  // Tests: the process-wide flag that makes the next API call re-read the keychain.
  static bool reloadFlag();

 private:
  struct PendingCall {
    std::string methodName;
    std::string httpMethod;
    TCWBParams params;
    TCWBPostDataType postDataType;
    TCWBCallbacks callbacks;
  };
  struct Entry {
    std::shared_ptr<TCWBRequest> request;
    TCWBCallbacks callbacks;
  };

  void presentWebLogin(const std::string& redirectURI);
  // The log-in under way ends: its callbacks, taken once, so that a late answer reaches nobody.
  TCWBCallbacks endLogIn();
  void waitForApp();
  void stopWaitingForApp();
  bool takeAppReply(const std::string& url);
  void cancelAppLogIn();
  // Runs `present` once the user is logged in (at once when already so).
  void afterLogIn(std::function<void()> present);
  void presentComposer(std::shared_ptr<kit::ViewController> composer);
  void saveAccessTokenInfo(const std::string& text);
  void storeToKeychain();
  void startRefresh();
  void refreshEnded(const std::optional<std::string>& body);
  void send(PendingCall call);
  void start(std::shared_ptr<TCWBRequest> request, TCWBCallbacks callbacks);
  Entry* entryFor(const TCWBRequest& request);
  // The alert for a missing person argument, and the caller's failure.
  void refuseMissingArgument(const std::string& message, const TCWBCallbacks& callbacks);

  kit::LifeGuard guard_;
  std::string appKey_, appSecret_, redirectURI_;
  std::string accessToken_, name_, openId_, openKey_, refreshToken_;
  mutable std::string ip_iphone_;
  double expireTime_ = 0;
  bool isRefreshTokenSuccess_ = false;
  bool isSSOAuth_ = false;
  TCWBCallbacks loginCallbacks_;
  bool logInUnderWay_ = false;
  kit::Guarded<kit::ViewController> rootViewController_;
  std::vector<Entry> httpRequests_;
  std::vector<PendingCall> waitingForRefresh_;
  std::shared_ptr<kit::HttpRequest> refresh_;
};
