#pragma once
// The Tencent Weibo stand-in: the open platform on one loopback port (plain HTTP), serving one app.
// The log-in page grants tokens for its sample account (lumora-test / lumora-pass) through the
// redirect URI's fragment, "/cgi-bin/oauth2/access_token" refreshes them, and "/api/..." checks
// the six common values and answers {"ret", "errcode", "msg", "data"}. Parameters are read from
// the query, a form body or a multipart body alike.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpStandin.h"
#include "common/Misbehaviour.h"
#include "common/RequestLog.h"

namespace standins::tencent {

inline constexpr const char* kDefaultAppKey = "702318645";
inline constexpr const char* kDefaultAppSecret = "a83d5e0f2c917b4e6d08f3a1c5b29e70";
inline constexpr const char* kAccount = "lumora-test";
inline constexpr const char* kPassword = "lumora-pass";
inline constexpr const char* kUserName = "lumora_test";
inline constexpr const char* kOpenId = "B6E0A7F3C1D24E5F8A9B0C1D2E3F4A5B";

struct Grant {
  std::string accessToken;
  std::string refreshToken;
  std::string openId;
  std::string openKey;
  std::string name;
  long long expiresIn = 0;
};

struct Friend {
  std::string name;
  std::string nick;  // empty for one of them
  std::string openId;
  std::string headUrl;  // a path the stand-in serves ("/head/<id>"), or a text without "/" for one of them
};
// The sample account's mutual followers (also its idols and, the first few, its intimate friends).
const std::vector<Friend>& sampleFriends();
// The sample account's recently used topics.
const std::vector<std::string>& sampleTopics();

class TencentService {
 public:
  TencentService();
  ~TencentService();

  // 0 picks a free port; false when it cannot be bound.
  bool start(int port);
  void stop();
  int port() const;
  std::string baseUrl() const;  // "http://127.0.0.1:PORT"

  RequestLog& requests() { return log_; }
  Misbehaviours& misbehaviour() { return misbehaviours_; }

  // A grant as the log-in page makes it, without the page (for tests that start logged in).
  Grant issueGrant();
  std::optional<Grant> grantForToken(const std::string& accessToken) const;
  std::optional<Grant> grantForRefreshToken(const std::string& refreshToken) const;

  // Switches.
  void setExpiresIn(long long seconds);   // of new grants (604800 by default)
  void setTokensRejected(bool rejected);  // "/api/" answers ret 3, errcode 36 to every token
  void setGb18030Replies(bool on);        // refresh and API replies in GB 18030
  void setDecoyPage(bool on);             // "allow" passes a page whose URL holds "access_token="
  void setRawAnswer(const std::string& method, std::string body);  // "t/add" -> this body instead
  void clearRawAnswers();
  void setVideoPicture(bool on);                // "t/getvideoinfo" gives a "minipic" (default on)
  void setExtraIdols(int count);                // "friends/idollist" lists this many more after the sample
  void failIdolPageOnce(long long startIndex);  // that idol page answers ret 1 once

  // Used by the routes.
  long long expiresIn() const;
  bool tokensRejected() const;
  bool gb18030Replies() const;
  bool decoyPage() const;
  bool videoPicture() const;
  // The idol list: the sample and the extra idols.
  std::vector<Friend> idols() const;
  // True once for the page failIdolPageOnce named.
  bool takeIdolPageFailure(long long startIndex);
  std::optional<std::string> rawAnswer(const std::string& method) const;
  std::optional<Grant> refresh(const std::string& refreshToken);

 private:
  void addRoutes(HttpStandin& server);

  RequestLog log_;
  Misbehaviours misbehaviours_;
  std::unique_ptr<HttpStandin> server_;
  mutable std::mutex mutex_;
  std::vector<Grant> grants_;
  unsigned long long issued_ = 0;
  long long expiresIn_ = 604800;
  bool tokensRejected_ = false;
  bool gb18030_ = false;
  bool decoy_ = false;
  bool videoPicture_ = true;
  int extraIdols_ = 0;
  long long failingIdolPage_ = -1;
  std::map<std::string, std::string> rawAnswers_;
};

// UTF-8 text as GB 18030 bytes (the text itself when it cannot be converted).
std::string toGb18030(const std::string& utf8);

}  // namespace standins::tencent
