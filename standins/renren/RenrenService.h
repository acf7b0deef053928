#pragma once
// The Renren stand-in: every Renren host on one loopback port (plain HTTP). It grants tokens for its
// sample accounts ("/oauth/token"), trades them for session keys ("/renren_api/session_key") and
// answers signed REST calls ("/restserver.do"), checking the API key, the session key and the
// signature with its own code. Its errors come as JSON in a 200 reply, as the service's do.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpStandin.h"
#include "common/Misbehaviour.h"
#include "common/RequestLog.h"

namespace standins::renren {

inline constexpr const char* kDefaultApiKey = "2d9f64b0e7a15c38f0b4d6e2a9c71385";

struct Account {
  std::string userName;
  std::string password;
  long long uid = 0;
  std::string name;
};
// demo / demo123 among them.
const std::vector<Account>& sampleAccounts();

struct Friend {
  long long id = 0;
  std::string name;
  std::string tinyUrl;  // empty for some: they have no picture
  std::string headUrl;
};
// A few hundred friends with Chinese names, the same for every account.
const std::vector<Friend>& sampleFriends();

// How a REST method answers instead of its normal reply.
enum class MethodAnswer {
  Normal,
  ErrorCode,      // {"error_code": ..., "error_msg": ...}
  Error,          // {"error": ..., "error_description": ...}
  ErrorResponse,  // {"error_response": {"error_code": ..., ...}} only
  True,           // the body "true"
  False,          // the body "false"
};

// How the pay page ends (the stand-in's misbehaviour for pay results).
enum class PayOutcome {
  Success,           // "rrpay://success" (or "repairsuccess") with a sound "payResultEncode"
  WrongEncode,       // the same with a "payResultEncode" that does not check out
  OtherOrder,        // a sound result, but for another order's number
  ErrorWithCode,     // "rrpay://error#code=4001&description=..."
  ErrorWithoutCode,  // "rrpay://error#description=..."
};

struct Session {
  std::string accessToken;
  std::string sessionKey;
  std::string secret;
  long long uid = 0;
};

// The REST signature as the service computes it: "key=value" of every field but "sig", keys in
// case-insensitive order, then the secret, MD5 in lowercase hex.
std::string restSignature(const std::map<std::string, std::string>& fields, const std::string& secret);

class RenrenService {
 public:
  RenrenService();
  ~RenrenService();

  // 0 picks a free port; false when it cannot be bound.
  bool start(int port);
  void stop();
  int port() const;

  RequestLog& requests() { return log_; }
  Misbehaviours& misbehaviour() { return misbehaviours_; }

  void setApiKey(std::string key);
  std::string apiKey() const;
  // The "expires_in" of granted tokens (0: never expires). 86400 by default.
  void setExpiresIn(long long seconds);
  void setMethodAnswer(const std::string& method, MethodAnswer answer);
  // The method answers {"error_code": code, "error_msg": message} instead (0: answers normally).
  void setMethodErrorCode(const std::string& method, int code, std::string message);
  std::pair<int, std::string> methodErrorCode(const std::string& method) const;
  // Head pictures ("/head/<uid>.png") answer 404.
  void setDeadHeadPictures(bool dead);
  bool deadHeadPictures() const;
  // The uid of a sample account, when the user name and password match one.
  std::optional<long long> accountUid(const std::string& userName, const std::string& password) const;

  // Pay: the app's pay secret and pay password, the first status code "/spay/appStatus" answers
  // (200 open, 201-205 closed), the test flag the results are signed with, and how results end.
  void setPaySecret(std::string secret);
  std::string paySecret() const;
  void setPayPassword(std::string password);
  std::string payPassword() const;
  void setPayStatusCode(int code);
  int payStatusCode() const;
  void setPayTestFlag(std::string flag);
  std::string payTestFlag() const;
  void setPayOutcome(PayOutcome outcome);
  PayOutcome payOutcome() const;
  void clearMethodAnswers();
  // Grants hand out tokens the session-key exchange does not know.
  void setGrantsUnknownTokens(bool unknown);
  bool grantsUnknownTokens() const;

  // A session as a grant would make it, without the HTTP round trip (for tests that start logged in).
  Session issueSession(long long uid);
  std::optional<Session> sessionForToken(const std::string& token) const;
  std::optional<Session> sessionForKey(const std::string& key) const;

  // Used by the routes.
  long long expiresIn() const;
  MethodAnswer methodAnswer(const std::string& method) const;

 private:
  void addRoutes(HttpStandin& server);
  void addPageRoutes(HttpStandin& server);
  void addPayRoutes(HttpStandin& server);

  RequestLog log_;
  Misbehaviours misbehaviours_;
  std::unique_ptr<HttpStandin> server_;
  mutable std::mutex mutex_;
  std::string apiKey_ = kDefaultApiKey;
  long long expiresIn_ = 86400;
  bool grantsUnknownTokens_ = false;
  std::map<std::string, MethodAnswer> answers_;
  std::map<std::string, std::pair<int, std::string>> errorCodes_;
  bool deadHeadPictures_ = false;
  std::string paySecret_ = "renren-pay-secret";
  std::string payPassword_ = "renren-pay-password";
  int payStatusCode_ = 200;
  std::string payTestFlag_ = "false";
  PayOutcome payOutcome_ = PayOutcome::Success;
  std::vector<Session> sessions_;
  unsigned long long issued_ = 0;
};

}  // namespace standins::renren
