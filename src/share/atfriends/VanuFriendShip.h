#pragma once
// The people the user follows on the Vanu community: one GET of "get_user_follow.php" for the
// user's id, the reply read per user, imported under "VANU_" + the id (network index 0). A second
// start while one runs does nothing; the first id given stays until reset().

#include <memory>
#include <string>

#include "kit/HttpRequest.h"
#include "share/atfriends/FriendFetcher.h"

class VanuFriendShip : public FriendFetcher, public FetcherSlot<VanuFriendShip> {
 public:
  static constexpr const char* kFollowPath = "MobileAPI/TinyBlog/get_user_follow.php?uid=%s&s=0&l=10000";

  VanuFriendShip() : FriendFetcher(atfriends::kVanuIndex) {}
  ~VanuFriendShip() override;

  void getFriends(const std::string& uid);
  void reset();
  void cancel() override;

  const std::string& uid() const { return uid_; }
  bool in_progress() const { return in_progress_; }

 private:
  void getFriendFinished(kit::HttpRequest& request);
  void getFriendFailed(kit::HttpRequest& request);

  std::shared_ptr<kit::HttpRequest> vanu_request_;
  std::string uid_;
  bool in_progress_ = false;
};
