#pragma once
// The Tencent Weibo idol list: pages of 30 ("friends/idollist") through a Tencent Weibo engine made
// for the fetch, from index 0 until a page says hasnext 1, imported under "qq_" + the user's account
// name (network index 2). A second start while one runs does nothing. The token texts the callers
// pass are not used: the engine reads its own login from the keychain.

#include <memory>
#include <string>
#include <vector>

#include "kit/Value.h"
#include "share/atfriends/FriendFetcher.h"

class TCWBEngine;
struct TCWBError;

class QQWeiboFriendShip : public FriendFetcher {
 public:
  static constexpr int kPageSize = 30;

  QQWeiboFriendShip();
  ~QQWeiboFriendShip() override;

  // The one live instance; `uid` (the own account name) and the delegate are set only when it is made.
  static QQWeiboFriendShip& shareInstant();
  static QQWeiboFriendShip& shareInstant(kit::Guarded<GetFriendShip> delegate, const std::string& uid);
  static void releaseInstant();
  static QQWeiboFriendShip* current();

  // Starts at `cursor`; a start at 0 begins a new list.
  void getFriends(const std::string& accessToken, const std::string& accessTokenSecret, int reqNum, int cursor);
  // The first page again with the stored token texts.
  void getFriend_inter();
  void reset();
  void cancel() override;

  const std::string& qqUid() const { return qqUid_; }
  void setQqUid(std::string uid) { qqUid_ = std::move(uid); }
  void setToken(std::string token) { token_ = std::move(token); }
  void setTokenSec(std::string secret) { token_sec_ = std::move(secret); }
  bool in_progress() const { return in_progress_; }
  int next_page() const { return next_page_; }
  // The engine's callbacks are bound to this.
  const kit::LifeGuard& lifeGuard() const { return fetcherGuard(); }

 private:
  void requestPage(int startIndex);
  void successTCCallBack(const kit::Value& reply);
  void failureTCCallBack(const TCWBError* error);
  void import_qq_friends();
  std::unique_ptr<TCWBEngine> engine_;
  std::string qqUid_;
  std::vector<kit::Value> qq_friends_;
  int next_page_ = 0;
  std::string token_, token_sec_;
  bool in_progress_ = false;
};
