#include "qq-connect/QQConnectService.h"

#include "qq-connect/QZoneAppGrant.h"

#include <utility>

#include "common/Digest.h"

namespace standins::qqconnect {
// XOR with a key stream, so the same call enciphers and deciphers. Every call starts the stream
// afresh, so a message must be passed whole, not in pieces. An empty key leaves the bytes as they
// are.
void rc4(std::string& bytes, const std::string& key) {
  if (key.empty()) return;
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  // Shuffles the table by the key, which repeats when shorter than 256 bytes. The result is always
  // a permutation, as entries are only swapped.
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[static_cast<std::size_t>(i) % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  int i = 0, j = 0;
  for (char& c : bytes) {
    i = (i + 1) & 0xFF;
    // The table goes on changing with each byte, and the swap has to come before the key byte is
    // picked, or the stream no longer matches other RC4 implementations.
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 0xFF]);
  }
}

// The server is handed log_ and misbehaviours_, which are declared before it and so are built
// earlier and destroyed later.
QQConnectService::QQConnectService()
    : server_(std::make_unique<HttpStandin>("qq-connect", log_, misbehaviours_)),
      config_("{\"1\": {\"c\": {}, \"v\": 1, \"m\": \"" + md5Hex("{}") + "\"}}") {
  addRoutes(*server_);
  addApiRoutes(*server_);
  addOAuthRoutes(*server_);
  addStoryRoutes(*server_);
  // A token known from the start, without a log-in. Its empty scope list means every API.
  tokens_.push_back({kQZoneAppToken, kQZoneAppOpenId, {}});
}

// Members declared after server_, the mutex and the lists among them, are destroyed before it.
// Stopping here ends the serving while the handlers' state still exists.
QQConnectService::~QQConnectService() { stop(); }

bool QQConnectService::start(int port) { return server_->start(port) > 0; }
void QQConnectService::stop() { server_->stop(); }
int QQConnectService::port() const { return server_->port(); }

void QQConnectService::setConfig(const std::string& cfgJson) {
  std::lock_guard lock(mutex_);
  config_ = cfgJson;
}

std::string QQConnectService::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void QQConnectService::setStatisticsReply(StatisticsReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = reply;
}

StatisticsReply QQConnectService::statisticsReply() const {
  std::lock_guard lock(mutex_);
  return reply_;
}

void QQConnectService::setStatisticsKey(std::string key) {
  std::lock_guard lock(mutex_);
  key_ = std::move(key);
}

std::string QQConnectService::statisticsKey() const {
  std::lock_guard lock(mutex_);
  return key_;
}

std::vector<std::string> QQConnectService::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool QQConnectService::waitForEvents(std::chrono::microseconds limit) const {
  std::unique_lock lock(mutex_);
  // Returns at once if an event is already there, so call clearEvents first to wait for a fresh
  // one. False means the limit passed with none kept.
  return eventsKept_.wait_for(lock, limit, [this] { return !events_.empty(); });
}

void QQConnectService::keepEvents(const std::vector<std::string>& events) {
  {
    std::lock_guard lock(mutex_);
    events_.insert(events_.end(), events.begin(), events.end());
  }
  // Notified after the lock is released, so a woken waiter needn't block on it again.
  eventsKept_.notify_all();
}

void QQConnectService::clearEvents() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace standins::qqconnect

namespace standins::qqconnect {

std::string QQConnectService::issueToken(const std::string& openId, std::vector<std::string> scopes) {
  std::lock_guard lock(mutex_);
  char token[40];
  // The serial is raised under the lock, so concurrent log-ins get different tokens. The first is
  // "STANDIN00000001TOKEN"; even a ten-digit serial makes 22 characters, well within the buffer.
  std::snprintf(token, sizeof token, "STANDIN%08uTOKEN", ++tokenSerial_);
  tokens_.push_back({token, openId, std::move(scopes)});
  return token;
}

std::optional<IssuedToken> QQConnectService::tokenRecord(const std::string& token) const {
  std::lock_guard lock(mutex_);
  for (const IssuedToken& issued : tokens_)
    if (issued.token == token) return issued;
  return std::nullopt;
}

void QQConnectService::expireTokens(int ret) {
  std::lock_guard lock(mutex_);
  // One value for all tokens. The records stay untouched, so tokenRecord still finds them and
  // setting 0 restores them.
  expiredRet_ = ret;
}

int QQConnectService::expiredRet() const {
  std::lock_guard lock(mutex_);
  return expiredRet_;
}

std::vector<std::string> QQConnectService::shares() const {
  std::lock_guard lock(mutex_);
  return shares_;
}

void QQConnectService::keepShare(std::string share) {
  std::lock_guard lock(mutex_);
  shares_.push_back(std::move(share));
}

std::vector<std::string> QQConnectService::stories() const {
  std::lock_guard lock(mutex_);
  return stories_;
}

void QQConnectService::keepStory(std::string story) {
  std::lock_guard lock(mutex_);
  stories_.push_back(std::move(story));
}

void QQConnectService::setAnswer(const std::string& path, std::optional<std::string> body) {
  std::lock_guard lock(mutex_);
  // An empty string is still a stored answer; only nullopt removes the entry.
  if (body)
    answers_[path] = std::move(*body);
  else
    answers_.erase(path);
}

std::optional<std::string> QQConnectService::answer(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = answers_.find(path);
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

void QQConnectService::setAuthorizeSwitches(AuthorizeSwitches switches) {
  std::lock_guard lock(mutex_);
  // Replaces the whole set, so a switch the caller leaves out goes back to its default.
  authorize_ = std::move(switches);
}

QQConnectService::AuthorizeSwitches QQConnectService::authorizeSwitches() const {
  std::lock_guard lock(mutex_);
  return authorize_;
}

void QQConnectService::setNickname(std::string nickname) {
  std::lock_guard lock(mutex_);
  nickname_ = std::move(nickname);
}

std::string QQConnectService::nickname() const {
  std::lock_guard lock(mutex_);
  return nickname_;
}

void QQConnectService::setPolicy(std::string json) {
  std::lock_guard lock(mutex_);
  policy_ = std::move(json);
}

std::string QQConnectService::policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

std::vector<std::string> QQConnectService::reportedActions() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

void QQConnectService::recordReport(std::string action) {
  std::lock_guard lock(mutex_);
  reports_.push_back(std::move(action));
}

}  // namespace standins::qqconnect
