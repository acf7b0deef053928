#pragma once
// The Sina Weibo friends of the logged-in user: "friendships/friends.json" through the app's one
// Sina Weibo client, 200 a page, following "next_cursor" until it is 0, imported under "sina_" + the
// client's user id (network index 1). A reply without "next_cursor" or a failed request ends the
// fetch with getFriendErr.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "partners/sina/SinaWeiboRequest.h"
#include "share/atfriends/FriendFetcher.h"

class SinaWeibo;

class SinaWeiboFriendShip : public FriendFetcher,
                            public FetcherSlot<SinaWeiboFriendShip>,
                            public SinaWeiboRequestDelegate {
 public:
  static constexpr const char* kFriendsPath = "friendships/friends.json";
  static constexpr const char* kPageSize = "200";

  SinaWeiboFriendShip() : FriendFetcher(atfriends::kSinaIndex) {}
  ~SinaWeiboFriendShip() override;

  // The avatar folder every user of the friend cache goes through.
  static std::optional<std::filesystem::path> getWeiboImgFolder();

  void getSinaWeiboFriends() { getNext_cursor(0); }
  void getNext_cursor(long long cursor);
  // Stops the running request (no callback).
  void cancel() override;
  // cancel, and an empty list from cursor 0.
  void reset();

  long long cur_cursor() const { return cur_cursor_; }

  void requestDidFailWithError(SinaWeiboRequest* request, const SinaWeiboError& error) override;
  void requestDidFinishLoadingWithResult(SinaWeiboRequest& request, const kit::Value& result) override;

 private:
  std::shared_ptr<SinaWeiboRequest> request_;
  long long cur_cursor_ = 0;
  std::vector<FriendEntry> sina_friends_;
  std::string userId_;  // the account the pages belong to
};
