#pragma once
// The QQ Connect stand-in: the service's hosts on one loopback port (plain HTTP).
// - an Open API echo: any path under "/echo/" answers JSON of what it received ("method", "path",
//   "params", "files", "headers"); "/echo/reply/<name>" answers one of the bodies a client must
//   decode (see replyNames());
// - the statistics endpoint: POST "/qqconnectutil/sdk" deciphers RC4 ("rc4" or "rc4,gzip" with the
//   4-byte length checked), keeps the JSON array's events and answers its remote configuration,
//   RC4-enciphered with "Content-Encoding: rc4" (or, set so, an empty 200: no new configuration); a
//   body failing a step gets 400. GET
//   "/qqconnectutil/standin_events" lists the kept events in order;
// - the Open API at the root for one app (kDefaultAppId): "/share/add_share" checks app id, token
//   and open id against the tokens issued here and keeps the share; "/user/get_simple_userinfo";
//   the other API paths answer {"ret": 0} and small samples (QQConnectApiRoutes.cpp);
// - the remote policy ("/qqconnectopen/openapi/policy_conf", set per test) and the usage reports
//   ("/report/report", each action recorded);
// - the story page, whose links end the story at the app's "tencent<app id>://.../sendStory/...".
// RC4 and the framing are written here on their own, not shared with the app.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpStandin.h"
#include "common/Misbehaviour.h"
#include "common/RequestLog.h"

namespace standins::qqconnect {

inline constexpr const char* kDefaultAppId = "108527364";
inline constexpr int kRetTokenInvalid = -23;
inline constexpr int kRetNoPermission = 100030;

// A token this stand-in handed out.
struct IssuedToken {
  std::string token;
  std::string openId;
  std::vector<std::string> scopes;  // empty: every API
};

inline constexpr const char* kDefaultStatisticsKey = "e5b02c7d91f4a3068d2e7c1b5f90a4d3";

// How the statistics endpoint answers an accepted upload.
enum class StatisticsReply {
  Config,     // the configuration, RC4-enciphered, "Content-Encoding: rc4"
  PlainJson,  // the configuration as plain JSON, no Content-Encoding
  TextCfg,    // {"cfg": "text"}, enciphered
  Empty,      // no new configuration: a 200 with an empty body, the events kept
};

class QQConnectService {
 public:
  QQConnectService();
  ~QQConnectService();

  bool start(int port);  // 0 picks a free port
  void stop();
  int port() const;

  RequestLog& requests() { return log_; }
  Misbehaviours& misbehaviour() { return misbehaviours_; }

  // The "cfg" object answered (JSON text). Default: {"1": {"c": {}, "v": 1, "m": md5("{}")}}.
  void setConfig(const std::string& cfgJson);
  std::string config() const;
  void setStatisticsReply(StatisticsReply reply);
  StatisticsReply statisticsReply() const;
  void setStatisticsKey(std::string key);
  std::string statisticsKey() const;

  // Events kept from accepted uploads (each as its JSON text), in order.
  std::vector<std::string> events() const;
  // Whether an event is kept, waiting at most `limit` for one (woken as it is kept).
  bool waitForEvents(std::chrono::microseconds limit) const;
  void keepEvents(const std::vector<std::string>& events);
  void clearEvents();

  static std::vector<std::string> replyNames();

  // ---- the Open API ------------------------------------------------------------------------
  // A new token for the open id, valid for the scopes (every API when empty).
  std::string issueToken(const std::string& openId, std::vector<std::string> scopes = {});
  std::optional<IssuedToken> tokenRecord(const std::string& token) const;
  // From now on every issued token answers this "ret" (-23 expired, or 9016 to 9019); 0 undoes it.
  void expireTokens(int ret = kRetTokenInvalid);
  int expiredRet() const;
  // The shares kept, each the JSON object of its form fields.
  std::vector<std::string> shares() const;
  void keepShare(std::string share);
  // From now on the API path (as "share/add_share") answers this body, unchecked; none undoes it.
  void setAnswer(const std::string& path, std::optional<std::string> body);
  std::optional<std::string> answer(const std::string& path) const;
  // The nickname get_simple_userinfo answers (as sent, HTML escapes included).
  void setNickname(std::string nickname);
  std::string nickname() const;

  // ---- the log-in pages ("/oauth2.0/m_authorize", QQConnectOAuthRoutes.cpp) ---------------
  // How the next log-ins answer.
  struct AuthorizeSwitches {
    bool answerInQuery = false;  // the reply after "?" instead of "#"
    bool dropExpiresIn = false;
    bool zeroExpiresIn = false;
    std::string cb;                // added as "cb" when set
    std::string errorCode;         // answered as "error_code" instead of a token when set
    bool serviceDisabled = false;  // answered "error=service_disabled_use_browser"
    bool browserLink = false;      // the page links to "auth://browser?redir=...&fall_to_wv=1"
    std::string otherState;        // answered as "state" instead of the request's when set
  };
  void setAuthorizeSwitches(AuthorizeSwitches switches);
  AuthorizeSwitches authorizeSwitches() const;
  // The test account the page accepts.
  static constexpr const char* kTestAccount = "lumora-test";
  static constexpr const char* kTestPassword = "lumora-pass";
  static constexpr const char* kTestOpenId = "9A8B7C6D5E4F30211203F4E5D6C7B8A9";

  // ---- the story page ("/open/mobile/sendstory/sdk_sendstory_v1.3.html", QQConnectStoryRoutes.cpp)
  // Each story the page was opened for, the JSON object of its query.
  std::vector<std::string> stories() const;
  void keepStory(std::string story);

  // ---- policy and reports ------------------------------------------------------------------
  // The JSON text the policy endpoint answers. Default: {"ret": 0}.
  void setPolicy(std::string json);
  std::string policy() const;
  // The "nValue" of each usage report, in order.
  std::vector<std::string> reportedActions() const;
  void recordReport(std::string action);

 private:
  void addRoutes(HttpStandin& server);
  void addApiRoutes(HttpStandin& server);
  void addOAuthRoutes(HttpStandin& server);
  void addStoryRoutes(HttpStandin& server);

  RequestLog log_;
  Misbehaviours misbehaviours_;
  std::unique_ptr<HttpStandin> server_;
  mutable std::mutex mutex_;
  mutable std::condition_variable eventsKept_;
  std::string config_;
  StatisticsReply reply_ = StatisticsReply::Config;
  std::string key_ = kDefaultStatisticsKey;
  std::vector<std::string> events_;
  std::vector<IssuedToken> tokens_;
  std::map<std::string, std::string> answers_;
  int expiredRet_ = 0;
  std::vector<std::string> shares_;
  std::vector<std::string> stories_;
  std::string nickname_ = "小&lt;厨&gt;&quot;王&quot;&#39;s&#92;";
  std::string policy_ = R"({"ret": 0})";
  std::vector<std::string> reports_;
  AuthorizeSwitches authorize_;
  unsigned tokenSerial_ = 0;
};

// RC4 over the bytes, in place (the published stream cipher; the key as its bytes).
void rc4(std::string& bytes, const std::string& key);

}  // namespace standins::qqconnect
