/*
 * Splits the community login between the user defaults, which hold the id, name and type, and the
 * keychain, which holds the password and its MD5 digest. A non-empty id in the defaults is the
 * whole test for being logged in, so both ways of ending a login blank it. Reading the digest
 * first tries to move a copy left in the defaults, then asks the keychain, then falls back to the
 * defaults. Profiles and cached replies come from the profile store and the disk cache, and the
 * request tokens are salted MD5 sums of their arguments that read no stored login.
 */
#include "net/VanuUtils.h"

#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "model/StringHelper.h"
#include "net/NetSettings.h"
#include "store/DiskCache.h"
#include "store/UserProfileStore.h"

#include <initializer_list>

namespace {

constexpr const char* kUidKey = "vanu_uid";
constexpr const char* kPswKey = "vanu_psw";
constexpr const char* kPasswordKey = "vanu_password";
constexpr const char* kNameKey = "vanu_name";
constexpr const char* kTypeKey = "vanu_type";

// The order of the fields is part of the token: {"12", "3"} hashes "123" plus the salt, {"3",
// "12"} hashes "312" plus the salt.
std::string tokenOf(std::initializer_list<std::string_view> fields) {
  std::string text;
  for (auto field : fields) text.append(field);
  text.append(net::settings::vanuTokenSalt.string());
  return md5(text);
}

// A missing profile or an id that names no file is an ordinary answer; a file that fails is logged.
void logProfileFailure(const kit::Error& error) {
  if (error.code == kit::ErrorCode::Io) kit::log(kit::LogLevel::Warning, "%s", error.describe().c_str());
}

}  // namespace

bool VanuUtils::isLogin() { return !loginId().empty(); }

bool VanuUtils::saveUserId(const std::string& userId, const std::string& password, const std::string& userName,
                           const std::string& loginType) {
  auto& defaults = kit::UserDefaults::standard();
  defaults.set(kUidKey, userId);
  defaults.set(kPswKey, std::string());       // the password itself lives in the keychain
  // Blanking this key matters for a second reason: a digest left here would be moved over the new
  // one by the next passwordDigest().
  defaults.set(kPasswordKey, std::string());  // and so does its digest
  defaults.set(kNameKey, userName);
  defaults.set(kTypeKey, loginType);
  auto stored = kit::Keychain::setSecret(kPasswordService, kPasswordAccount, password);
  // Tried only after the password was stored, so `stored` keeps the first failure and the one log
  // line below serves both writes.
  if (stored) stored = kit::Keychain::setSecret(kPasswordService, kPasswordDigestAccount, md5(password));
  if (!stored) kit::log(kit::LogLevel::Error, "cannot keep the password: %s", stored.error().describe().c_str());
  // synchronize() stands on the left so that the defaults are flushed even after a keychain
  // failure; with the operands swapped, && would skip it. The id is already set by then, so a
  // false result does not undo the login.
  return defaults.synchronize().has_value() && stored.has_value();
}

std::string VanuUtils::passwordDigest() {
  (void)moveDigestToKeychain();
  auto secret = kit::Keychain::secret(kPasswordService, kPasswordDigestAccount);
  if (secret) return *secret;
  // Until the keychain takes it, an old digest still serves from where it was.
  return kit::UserDefaults::standard().stringForKey(kPasswordKey);
}

bool VanuUtils::moveDigestToKeychain() {
  auto& defaults = kit::UserDefaults::standard();
  const std::string old = defaults.stringForKey(kPasswordKey);
  // Nothing to move counts as success, which makes repeated calls harmless.
  if (old.empty()) return true;
  // A digest found in the defaults wins: it replaces whatever the keychain holds under the digest
  // account.
  auto stored = kit::Keychain::setSecret(kPasswordService, kPasswordDigestAccount, old);
  if (!stored) {
    kit::log(kit::LogLevel::Error, "cannot move the password digest: %s", stored.error().describe().c_str());
    return false;
  }
  // Blanked only once the keychain has the digest; in the other order a refused write would lose
  // the only copy.
  defaults.set(kPasswordKey, std::string());
  // False from here means that the blanking was not flushed, although the keychain already has the
  // digest.
  return defaults.synchronize().has_value();
}

void VanuUtils::clearUserLoginData() {
  auto& defaults = kit::UserDefaults::standard();
  for (const char* key : {kUidKey, kPswKey, kPasswordKey, kNameKey, kTypeKey}) defaults.set(key, std::string());
  (void)kit::Keychain::removeSecret(kPasswordService, kPasswordAccount);
  (void)kit::Keychain::removeSecret(kPasswordService, kPasswordDigestAccount);
  (void)defaults.synchronize();
}

void VanuUtils::forgetLogIn() {
  auto& defaults = kit::UserDefaults::standard();
  // The name and type keys are left out of this list, so username() still answers after isLogin()
  // has turned false.
  for (const char* key : {kUidKey, kPswKey, kPasswordKey}) defaults.set(key, std::string());
  (void)defaults.synchronize();
}

std::string VanuUtils::loginId() { return kit::UserDefaults::standard().stringForKey(kUidKey); }

std::string VanuUtils::username() { return kit::UserDefaults::standard().stringForKey(kNameKey); }

// A keychain error and a missing entry give the same "", so a caller cannot tell them apart.
std::string VanuUtils::password() {
  auto secret = kit::Keychain::secret(kPasswordService, kPasswordAccount);
  return secret ? *secret : std::string();
}

std::optional<UserInfo> VanuUtils::loginUserInfo(const std::string& userId) {
  auto user = store::loadUserProfile(userId);
  if (!user) {
    logProfileFailure(user.error());
    return std::nullopt;
  }
  return *user;
}

bool VanuUtils::saveUserInfoToDb(const UserInfo& user) {
  auto saved = store::saveUserProfile(user);
  if (!saved) logProfileFailure(saved.error());
  return saved.has_value();
}

std::optional<std::string> VanuUtils::getCachedData(const std::vector<std::string>& urls) {
  // The move is spelled out because `second` is a member of the local pair, which a plain return
  // would copy.
  if (auto entry = getCachedEntry(urls)) return std::move(entry->second);
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> VanuUtils::getCachedEntry(const std::vector<std::string>& urls) {
  // The order of the URLs is the order of preference: the first hit ends the search, and an empty
  // list gives nullopt.
  for (const auto& url : urls) {
    std::string key = md5(url);
    if (auto data = DiskCache::sharedCache().dataForKey(key)) return std::make_pair(std::move(key), std::move(*data));
  }
  return std::nullopt;
}

std::string VanuUtils::tokenOfDeleteMessage(const std::string& messageId, const std::string& uid) {
  // The parameters name the message first, but the uid is hashed first.
  return tokenOf({uid, messageId});
}

std::string VanuUtils::tokenOfPostStatus(const std::string& uid, const std::string& cid, const std::string& content) {
  return tokenOf({uid, cid, content});
}

std::string VanuUtils::tokenOfComment(const std::string& uid, const std::string& sid, const std::string& content) {
  return tokenOf({uid, sid, content});
}

std::string VanuUtils::tokenOfDeleteStatus(const std::string& first, const std::string& bid) {
  return tokenOf({first, bid});
}

std::string VanuUtils::tokenOfCancelPush(const std::string& first, const std::string& cid) {
  return tokenOf({first, cid});
}

std::string VanuUtils::tokenOfRegister(const std::string& account, const std::string& password) {
  return tokenOf({account, password});
}
