#include "renren/RenrenService.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/Digest.h"

namespace standins::renren {
namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of UTF-8 text can have as plain char.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Joins the pairs without a separator and keeps the keys' original case; lower case is used for
// sorting only. Fields v=1.0 and api_key=k give "api_key=kv=1.0" followed by the secret.
std::string restSignature(const std::map<std::string, std::string>& fields, const std::string& secret) {
  // Sorted by (lower-case key, key) so that the order is total.
  std::vector<std::pair<std::string, const std::pair<const std::string, std::string>*>> order;
  // The entries point into the caller's map, which stays unchanged here, so no values are copied.
  for (const auto& field : fields)
    if (field.first != "sig") order.emplace_back(lowerCase(field.first), &field);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->first < b.second->first;
  });
  std::string text;
  for (const auto& [lower, field] : order) text += field->first + "=" + field->second;
  return md5Hex(text + secret);
}

// Routes are added in the body, when the members they use through the captured pointer have been
// constructed.
RenrenService::RenrenService() : server_(std::make_unique<HttpStandin>("renren", log_, misbehaviours_)) {
  addRoutes(*server_);
}

// The mutex and sessions are declared after the server and so are destroyed before it. Stopping
// first keeps requests from reaching them during destruction.
RenrenService::~RenrenService() { stop(); }

bool RenrenService::start(int port) { return server_->start(port) > 0; }

void RenrenService::stop() { server_->stop(); }

int RenrenService::port() const { return server_->port(); }

void RenrenService::setApiKey(std::string key) {
  std::lock_guard lock(mutex_);
  apiKey_ = std::move(key);
}

std::string RenrenService::apiKey() const {
  std::lock_guard lock(mutex_);
  return apiKey_;
}

void RenrenService::setExpiresIn(long long seconds) {
  std::lock_guard lock(mutex_);
  expiresIn_ = seconds;
}

long long RenrenService::expiresIn() const {
  std::lock_guard lock(mutex_);
  return expiresIn_;
}

void RenrenService::setMethodAnswer(const std::string& method, MethodAnswer answer) {
  std::lock_guard lock(mutex_);
  // Normal is stored as absence, which is also what methodAnswer reports for a method it does not
  // find.
  if (answer == MethodAnswer::Normal)
    answers_.erase(method);
  else
    answers_[method] = answer;
}

// Error codes set with setMethodErrorCode are kept in a separate map and survive this call.
void RenrenService::clearMethodAnswers() {
  std::lock_guard lock(mutex_);
  answers_.clear();
}

MethodAnswer RenrenService::methodAnswer(const std::string& method) const {
  std::lock_guard lock(mutex_);
  auto it = answers_.find(method);
  return it == answers_.end() ? MethodAnswer::Normal : it->second;
}

void RenrenService::setGrantsUnknownTokens(bool unknown) {
  std::lock_guard lock(mutex_);
  grantsUnknownTokens_ = unknown;
}

bool RenrenService::grantsUnknownTokens() const {
  std::lock_guard lock(mutex_);
  return grantsUnknownTokens_;
}

// The uid after the dash lets the pay routes read it from the token alone. The counter in the key,
// "sk1-", "sk2-" and so on, keeps keys distinct whatever the random part is. Sessions are not
// removed, so a user can hold several at once.
Session RenrenService::issueSession(long long uid) {
  std::lock_guard lock(mutex_);
  ++issued_;
  Session session{randomHex(24) + "-" + std::to_string(uid), "sk" + std::to_string(issued_) + "-" + randomHex(16),
                  randomHex(32), uid};
  sessions_.push_back(session);
  return session;
}

// Returns a copy because a later issueSession may reallocate the vector.
std::optional<Session> RenrenService::sessionForToken(const std::string& token) const {
  std::lock_guard lock(mutex_);
  for (const Session& s : sessions_)
    if (s.accessToken == token) return s;
  return std::nullopt;
}

std::optional<Session> RenrenService::sessionForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  for (const Session& s : sessions_)
    if (s.sessionKey == key) return s;
  return std::nullopt;
}

void RenrenService::setMethodErrorCode(const std::string& method, int code, std::string message) {
  std::lock_guard lock(mutex_);
  // Code 0 removes the entry, since methodErrorCode uses 0 to say that no error is set.
  if (code == 0)
    errorCodes_.erase(method);
  else
    errorCodes_[method] = {code, std::move(message)};
}

std::pair<int, std::string> RenrenService::methodErrorCode(const std::string& method) const {
  std::lock_guard lock(mutex_);
  auto it = errorCodes_.find(method);
  return it == errorCodes_.end() ? std::pair<int, std::string>{0, {}} : it->second;
}

// Takes no lock, as the sample accounts do not change once built.
std::optional<long long> RenrenService::accountUid(const std::string& userName, const std::string& password) const {
  for (const Account& a : sampleAccounts())
    if (a.userName == userName && a.password == password) return a.uid;
  return std::nullopt;
}

// Defines a locked setter and getter pair for one member. The getter returns by value, so the
// result stays valid after the lock is released.
#define STANDIN_FIELD(Type, setter, getter, member) \
  void RenrenService::setter(Type value) {          \
    std::lock_guard lock(mutex_);                   \
    member = std::move(value);                      \
  }                                                 \
  Type RenrenService::getter() const {              \
    std::lock_guard lock(mutex_);                   \
    return member;                                  \
  }
STANDIN_FIELD(bool, setDeadHeadPictures, deadHeadPictures, deadHeadPictures_)
STANDIN_FIELD(std::string, setPaySecret, paySecret, paySecret_)
STANDIN_FIELD(std::string, setPayPassword, payPassword, payPassword_)
STANDIN_FIELD(int, setPayStatusCode, payStatusCode, payStatusCode_)
STANDIN_FIELD(std::string, setPayTestFlag, payTestFlag, payTestFlag_)
STANDIN_FIELD(PayOutcome, setPayOutcome, payOutcome, payOutcome_)
#undef STANDIN_FIELD

}  // namespace standins::renren
