/*
 * Holds the accounts, captchas and counters behind one mutex, which each method locks for its
 * whole run and so must not call another locking method. Accounts are keyed by e-mail; look-ups by
 * id or nick walk the map. Sign-up stores an MD5 digest of the password, and log-in and post
 * checks compare against that digest. The one-shot id overrides are emptied by the call that uses
 * them.
 */
#include "recipe/Community.h"

#include <utility>

#include "common/Digest.h"

namespace standins::recipe {

Community::Community() {
  // A known author of the sample data may post without signing up.
  accounts_["chef@lumora.test"] = {"1001", "chef@lumora.test", "小厨", md5Hex("chefpass")};
  // The name serves as key, e-mail and nick, so a log-in by this name finds the account.
  accounts_[kSampleName] = {kSampleVanuId, kSampleName, kSampleName, md5Hex(kSamplePassword)};
}

std::optional<CommunityAccount> Community::createAccount(const std::string& email, const std::string& pass,
                                                         const std::string& nick, std::string& refusal) {
  std::lock_guard lock(mutex_);
  if (accounts_.count(email)) {
    refusal = "该Email已被注册";
    return std::nullopt;
  }
  // An override is taken without advancing the counter, so the next ordinary account still gets
  // the next number.
  std::string id = nextIdOverride_.empty() ? std::to_string(nextUser_++) : std::exchange(nextIdOverride_, {});
  CommunityAccount account{std::move(id), email, nick, md5Hex(pass)};
  accounts_[email] = account;
  return account;
}

std::optional<CommunityAccount> Community::account(const std::string& email) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(email);
  if (it == accounts_.end()) return std::nullopt;
  return it->second;
}

bool Community::knowsUser(const std::string& uid) const {
  std::lock_guard lock(mutex_);
  for (const auto& [email, account] : accounts_) {
    if (account.vanuId == uid) return true;
  }
  return false;
}

std::string Community::newCaptcha() {
  std::lock_guard lock(mutex_);
  const std::string id = "v" + std::to_string(nextCaptcha_++);
  // Unsigned arithmetic wraps, so the codes repeat from run to run. With 32-bit unsigned the first
  // captcha, "v1", gets 5560; the range 1000 to 9999 keeps each code at four digits.
  codeSeed_ = codeSeed_ * 1103515245u + 12345u;
  captchas_[id] = std::to_string(1000 + (codeSeed_ >> 8) % 9000);
  return id;
}

std::optional<std::string> Community::captchaCode(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = captchas_.find(id);
  if (it == captchas_.end()) return std::nullopt;
  return it->second;
}

bool Community::checkCaptcha(const std::string& id, const std::string& code) {
  std::lock_guard lock(mutex_);
  auto it = captchas_.find(id);
  // A wrong code leaves the captcha in place for another try.
  if (it == captchas_.end() || it->second != code) return false;
  captchas_.erase(it);
  return true;
}

std::string Community::newBlogId() {
  std::lock_guard lock(mutex_);
  return std::to_string(nextBlog_++);
}

}  // namespace standins::recipe

namespace standins::recipe {
void Community::setNextVanuId(std::string id) {
  std::lock_guard lock(mutex_);
  nextIdOverride_ = std::move(id);
}
}  // namespace standins::recipe

namespace standins::recipe {

std::optional<CommunityAccount> Community::logIn(const std::string& name, const std::string& uid,
                                                 const std::string& digest) const {
  std::lock_guard lock(mutex_);
  for (const auto& [email, account] : accounts_) {
    const bool named = name.empty() ? account.vanuId == uid : (account.email == name || account.nick == name);
    // Goes on after a wrong digest because several accounts may share a nick.
    if (!named || account.passwordDigest != digest) continue;
    // A copy, so that the override changes the answer and not the stored account.
    CommunityAccount answered = account;
    if (!nextLoginIdOverride_.empty()) answered.vanuId = std::exchange(nextLoginIdOverride_, {});
    return answered;
  }
  return std::nullopt;
}

bool Community::checkDigest(const std::string& uid, const std::string& digest) const {
  std::lock_guard lock(mutex_);
  for (const auto& [email, account] : accounts_) {
    // The first account with this id decides, in e-mail order.
    if (account.vanuId == uid) return account.passwordDigest == digest;
  }
  return false;
}

void Community::setNextLoginId(std::string id) {
  std::lock_guard lock(mutex_);
  nextLoginIdOverride_ = std::move(id);
}

void Community::setFollowListMode(FollowListMode mode) {
  std::lock_guard lock(mutex_);
  followListMode_ = mode;
}

FollowListMode Community::followListMode() const {
  std::lock_guard lock(mutex_);
  return followListMode_;
}

}  // namespace standins::recipe
