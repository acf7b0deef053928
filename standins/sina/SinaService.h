#pragma once
// The Sina Weibo stand-in: the open platform's "/2/" for one app on one loopback port (plain HTTP).
// It serves the authorization page (form log-in with the test account, allow or cancel, redirect
// with a one-use code bound to its redirect address), trades codes for tokens, and answers status
// posts (text, or text and a PNG "pic") and the friends list paged by cursor. Parameters are read
// from the query and from form or multipart bodies. Errors come as JSON with "error_code".

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpStandin.h"
#include "common/Misbehaviour.h"
#include "common/RequestLog.h"

namespace standins::sina {

inline constexpr const char* kDefaultAppKey = "4172958306";
inline constexpr const char* kDefaultAppSecret = "5f1c8e2a93d04b7e6a0c2d9f18b3e754";
inline constexpr const char* kTestAccount = "lumora-test";
inline constexpr const char* kTestPassword = "lumora-pass";
inline constexpr long long kTestUid = 1902547361;
inline constexpr int kFriendCount = 320;

// How a token reply states its "remind_in".
enum class RemindIn { Seconds, Zero, Absent };

struct Status {
  long long id = 0;
  std::string text;
  std::string picture;  // PNG bytes of "pic" (statuses/upload.json)
};

class SinaService {
 public:
  SinaService();
  ~SinaService();

  // 0 picks a free port; false when it cannot be bound.
  bool start(int port);
  void stop();
  int port() const;

  RequestLog& requests() { return log_; }
  Misbehaviours& misbehaviour() { return misbehaviours_; }

  // A token as a code exchange issues it (what the Sina Weibo app hands back).
  std::string issueToken(long long uid);
  // Every token issued so far answers 21327 "expired_token" while set.
  void setTokensExpired(bool expired);
  void setRemindIn(RemindIn mode);
  // The "remind_in" and "expires_in" of issued tokens (86400 by default).
  void setTokenLifetime(long long seconds);
  std::vector<Status> statuses() const;
  // The friends list answers without "next_cursor" while set.
  void setFriendsWithoutCursor(bool on);
  bool friendsWithoutCursor() const;

  // Used by the routes.
  struct Grant {
    std::string redirectUri;
    long long uid = 0;
  };
  std::string issueCode(const std::string& redirectUri, long long uid);
  std::optional<Grant> takeCode(const std::string& code);
  enum class TokenState { Valid, Unknown, Expired };
  TokenState tokenState(const std::string& token, long long* uid = nullptr) const;
  RemindIn remindIn() const;
  long long tokenLifetime() const;
  long long addStatus(std::string text, std::string picture);

 private:
  void addRoutes(HttpStandin& server);

  RequestLog log_;
  Misbehaviours misbehaviours_;
  std::unique_ptr<HttpStandin> server_;
  mutable std::mutex mutex_;
  std::map<std::string, Grant> codes_;
  std::map<std::string, long long> tokens_;
  std::vector<Status> statuses_;
  bool expired_ = false;
  RemindIn remindIn_ = RemindIn::Seconds;
  long long lifetime_ = 86400;
  unsigned long long issued_ = 0;
  bool friendsWithoutCursor_ = false;
};

}  // namespace standins::sina
