/*
 * Holds the state behind the routes: the grants handed out, the switches a test sets and the
 * sample data the answers draw on. A grant enters the list at construction or through issueGrant
 * and stays there, and a request is accepted by finding its token in that list. Tests change
 * switches while server threads read them, so both go through one mutex, and lookups return
 * copies. That mutex is not recursive: a method holding it must not call another that locks it.
 */
#include "tencent/TencentService.h"

#include "tencent/TencentAppGrant.h"

#include <algorithm>

#include <iconv.h>

#include <random>

namespace standins::tencent {
namespace {

// The generator is shared by all callers and is not thread-safe by itself, hence a mutex of its
// own. issueGrant calls this while holding the service's mutex, so nothing here may take that one.
std::string randomHex(std::size_t length) {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(length, '0');
  for (char& c : text) c = kDigits[generator() % 16];
  return text;
}

}  // namespace

const std::vector<Friend>& sampleFriends() {
  // Built once on first use, which C++ makes thread-safe, and unchanged afterwards, so the
  // reference can be read without a lock.
  static const std::vector<Friend> friends = [] {
    static const char* kNicks[] = {"阿明", "白雪", "陈晨", "丁一", "鄂尔", "方舟", "葛优", "黄河", "Ivy",
                                   "金子", "孔雀", "李雷", "马丁", "牛顿", "欧阳", "潘安", "齐白", "任我",
                                   "宋江", "唐僧", "乌龙", "王五", "小明", "杨过", "张三", "Zoe",  "安琪",
                                   "包拯", "曹操", "邓超", "二丫", "费翔", "郭靖", "韩梅", "江南"};
    std::vector<Friend> list;
    int index = 0;
    for (const char* nick : kNicks) {
      // The 35 nicks get ids 100 to 134; two special entries follow, 37 in all.
      const std::string id = std::to_string(100 + index);
      list.push_back({"friend" + id, nick, "openid" + id, "/head/" + id});
      ++index;
    }
    // Edge cases the client must survive: no nick, a head URL that names no file.
    list.push_back({"nonick", "", "openid-nonick", "/head/nonick"});
    list.push_back({"slashless", "无斜线", "openid-slashless", "headless"});
    return list;
  }();
  return friends;
}

const std::vector<std::string>& sampleTopics() {
  static const std::vector<std::string> topics = [] {
    std::vector<std::string> list;
    for (int i = 1; i <= 20; ++i) list.push_back("美食" + std::to_string(i));
    return list;
  }();
  return topics;
}

std::string toGb18030(const std::string& utf8) {
  iconv_t converter = iconv_open("GB18030", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return utf8;
  // A GB 18030 character takes at most 4 bytes, so four per UTF-8 byte is more than enough and
  // iconv does not run out of room.
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* at = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(converter, &in, &inLeft, &at, &outLeft);
  iconv_close(converter);
  // iconv reports invalid or cut-off UTF-8 this way; the partial output is dropped and the input
  // returned.
  if (result == static_cast<std::size_t>(-1)) return utf8;
  out.resize(out.size() - outLeft);
  return out;
}

// The log and misbehaviours are declared before the server, so they exist when it receives them.
// The app's grant is added without the lock because the server has not been started yet.
TencentService::TencentService() : server_(std::make_unique<HttpStandin>("tencent", log_, misbehaviours_)) {
  addRoutes(*server_);
  grants_.push_back({kAppAccessToken, kAppRefreshToken, kAppOpenId, randomHex(32), kAppUserName, kAppExpiresIn});
}

// Members are destroyed in reverse order, the grants and the mutex before the server, so the
// server has to stop first or a running handler could use them after their end.
TencentService::~TencentService() { stop(); }

bool TencentService::start(int port) { return server_->start(port) > 0; }
void TencentService::stop() { server_->stop(); }
int TencentService::port() const { return server_->port(); }
std::string TencentService::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port()); }

Grant TencentService::issueGrant() {
  std::lock_guard lock(mutex_);
  // The counter goes into both tokens ("at1-...", "rt1-..."), which keeps them distinct whatever
  // the random part.
  ++issued_;
  Grant grant{"at" + std::to_string(issued_) + "-" + randomHex(24),
              "rt" + std::to_string(issued_) + "-" + randomHex(24),
              kOpenId,
              randomHex(32),
              kUserName,
              expiresIn_};
  grants_.push_back(grant);
  return grant;
}

std::optional<Grant> TencentService::grantForToken(const std::string& accessToken) const {
  std::lock_guard lock(mutex_);
  for (const Grant& grant : grants_)
    if (grant.accessToken == accessToken) return grant;
  return std::nullopt;
}

std::optional<Grant> TencentService::grantForRefreshToken(const std::string& refreshToken) const {
  std::lock_guard lock(mutex_);
  for (const Grant& grant : grants_)
    if (grant.refreshToken == refreshToken) return grant;
  return std::nullopt;
}

// Takes no lock itself, since both calls do. The old grant stays listed, so its tokens go on
// working beside the new ones.
std::optional<Grant> TencentService::refresh(const std::string& refreshToken) {
  if (refreshToken.empty() || !grantForRefreshToken(refreshToken)) return std::nullopt;
  return issueGrant();
}

// Affects only grants issued later; those already in the list keep their lifetime.
void TencentService::setExpiresIn(long long seconds) {
  std::lock_guard lock(mutex_);
  expiresIn_ = seconds;
}
long long TencentService::expiresIn() const {
  std::lock_guard lock(mutex_);
  return expiresIn_;
}
// The grants themselves are untouched, so switching this off makes the same tokens work again.
void TencentService::setTokensRejected(bool rejected) {
  std::lock_guard lock(mutex_);
  tokensRejected_ = rejected;
}
bool TencentService::tokensRejected() const {
  std::lock_guard lock(mutex_);
  return tokensRejected_;
}
void TencentService::setGb18030Replies(bool on) {
  std::lock_guard lock(mutex_);
  gb18030_ = on;
}
bool TencentService::gb18030Replies() const {
  std::lock_guard lock(mutex_);
  return gb18030_;
}
void TencentService::setDecoyPage(bool on) {
  std::lock_guard lock(mutex_);
  decoy_ = on;
}
bool TencentService::decoyPage() const {
  std::lock_guard lock(mutex_);
  return decoy_;
}
void TencentService::setVideoPicture(bool on) {
  std::lock_guard lock(mutex_);
  videoPicture_ = on;
}
bool TencentService::videoPicture() const {
  std::lock_guard lock(mutex_);
  return videoPicture_;
}
void TencentService::setRawAnswer(const std::string& method, std::string body) {
  std::lock_guard lock(mutex_);
  rawAnswers_[method] = std::move(body);
}
void TencentService::clearRawAnswers() {
  std::lock_guard lock(mutex_);
  rawAnswers_.clear();
}
std::optional<std::string> TencentService::rawAnswer(const std::string& method) const {
  std::lock_guard lock(mutex_);
  auto it = rawAnswers_.find(method);
  // No value means that no answer was preset, which differs from a preset empty body.
  if (it == rawAnswers_.end()) return std::nullopt;
  return it->second;
}

void TencentService::setExtraIdols(int count) {
  std::lock_guard lock(mutex_);
  extraIdols_ = std::max(0, count);
}

// Holds one page at a time: a second call replaces the first, and a negative index cancels it.
void TencentService::failIdolPageOnce(long long startIndex) {
  std::lock_guard lock(mutex_);
  failingIdolPage_ = startIndex;
}

// Compares and clears under one lock, so of two simultaneous requests for the page only one fails.
bool TencentService::takeIdolPageFailure(long long startIndex) {
  std::lock_guard lock(mutex_);
  if (failingIdolPage_ < 0 || failingIdolPage_ != startIndex) return false;
  failingIdolPage_ = -1;
  return true;
}

std::vector<Friend> TencentService::idols() const {
  std::vector<Friend> list = sampleFriends();
  std::lock_guard lock(mutex_);
  // The extras follow the sample, so its positions do not shift: with 3 extras the list has 40
  // entries, ending in idol500 to idol502.
  for (int i = 0; i < extraIdols_; ++i) {
    const std::string id = std::to_string(500 + i);
    list.push_back({"idol" + id, "关注" + id, "openid" + id, "/head/" + id});
  }
  return list;
}

}  // namespace standins::tencent
