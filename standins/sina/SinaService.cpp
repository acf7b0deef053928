/*
 * Keeps the state behind the routes: open codes, issued tokens, stored statuses and the switches
 * that shape replies. A log-in moves through it in order: issueCode() records a grant, takeCode()
 * hands it out once, issueToken() ties a token to its uid and tokenState() looks that token up.
 * Route handlers and outside callers may arrive together, so the methods touching this state lock
 * one mutex.
 */
#include "sina/SinaService.h"

#include "common/Digest.h"
namespace standins::sina {
// log_ and misbehaviours_ are declared before server_, so both are constructed by the time they
// are passed to it.
SinaService::SinaService() : server_(std::make_unique<HttpStandin>("sina", log_, misbehaviours_)) {
  addRoutes(*server_);
}

// The mutex and tables are declared after server_ and so destroyed before it; stopping first keeps
// handlers off them.
SinaService::~SinaService() { stop(); }

bool SinaService::start(int port) { return server_->start(port) > 0; }
void SinaService::stop() { server_->stop(); }
int SinaService::port() const { return server_->port(); }

std::string SinaService::issueToken(long long uid) {
  std::lock_guard lock(mutex_);
  // The counter is raised under the lock, so no two tokens end in the same number.
  std::string token = "2.00" + randomHex(28) + std::to_string(++issued_);
  tokens_[token] = uid;
  return token;
}

// The flag is not kept per token: tokens issued while it is set count as expired too, and clearing
// it makes them valid again.
void SinaService::setTokensExpired(bool expired) {
  std::lock_guard lock(mutex_);
  expired_ = expired;
}

void SinaService::setRemindIn(RemindIn mode) {
  std::lock_guard lock(mutex_);
  remindIn_ = mode;
}

void SinaService::setTokenLifetime(long long seconds) {
  std::lock_guard lock(mutex_);
  lifetime_ = seconds;
}

std::vector<Status> SinaService::statuses() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}

std::string SinaService::issueCode(const std::string& redirectUri, long long uid) {
  std::lock_guard lock(mutex_);
  std::string code = randomHex(32);
  codes_[code] = {redirectUri, uid};
  return code;
}

std::optional<SinaService::Grant> SinaService::takeCode(const std::string& code) {
  std::lock_guard lock(mutex_);
  auto it = codes_.find(code);
  if (it == codes_.end()) return std::nullopt;
  Grant grant = it->second;
  codes_.erase(it);  // one use
  return grant;
}

SinaService::TokenState SinaService::tokenState(const std::string& token, long long* uid) const {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return TokenState::Unknown;
  // The uid is filled in for expired tokens as well; for unknown ones it is left untouched.
  if (uid) *uid = it->second;
  return expired_ ? TokenState::Expired : TokenState::Valid;
}

RemindIn SinaService::remindIn() const {
  std::lock_guard lock(mutex_);
  return remindIn_;
}

long long SinaService::tokenLifetime() const {
  std::lock_guard lock(mutex_);
  return lifetime_;
}

long long SinaService::addStatus(std::string text, std::string picture) {
  std::lock_guard lock(mutex_);
  // Statuses are only ever appended, so the size gives a fresh id: the first is 3500000000000001.
  const long long id = 3500000000000000LL + static_cast<long long>(statuses_.size()) + 1;
  statuses_.push_back({id, std::move(text), std::move(picture)});
  return id;
}

}  // namespace standins::sina
