#pragma once
// The Vanu community login state, cached profiles and request tokens.
//
// The login lives in the user defaults under "vanu_uid", "vanu_name" and "vanu_type". The password
// as typed and its MD5 digest (which the service takes in place of the password, so it is as good as
// the password) are secrets: they go to the keychain (service kPasswordService, accounts "vanu_psw"
// and "vanu_password"), never to the defaults. A digest an older version left in the defaults is
// moved to the keychain (moveDigestToKeychain, at launch, and on its first read).
//
// Request tokens are MD5 over the fields joined with nothing between them, then the salt of the
// setting "vanu.token_salt".

#include "model/UserInfo.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class VanuUtils {
 public:
  static constexpr const char* kPasswordService = "lumora.vanu";
  static constexpr const char* kPasswordAccount = "vanu_psw";
  static constexpr const char* kPasswordDigestAccount = "vanu_password";

  static bool isLogin();
  // Stores the login and synchronises the defaults; false when the defaults or the keychain
  // could not be written.
  static bool saveUserId(const std::string& userId, const std::string& password, const std::string& userName,
                         const std::string& loginType);
  // Logs out: the five keys become "" and the stored password is removed.
  static void clearUserLoginData();
  // Ends the log-in but keeps the name, to be offered again: the id, the password as typed and its
  // digest become "" (saved). The keychain is not touched.
  static void forgetLogIn();
  static std::string loginId();
  static std::string userid() { return loginId(); }
  static std::string username();
  // The password as typed at the last login; "" when none is stored.
  static std::string password();
  // The MD5 digest of that password, as the log-in and post endpoints take it; "" when none is stored.
  static std::string passwordDigest();
  // Moves a digest kept in the defaults by an older version into the keychain; false when one is
  // there and the keychain refused it (it then stays where it was).
  static bool moveDigestToKeychain();

  // The profile cached in Documents/user/<id>.db; nullopt when the file is missing, does not open,
  // holds no row for the user, or the id cannot name a file.
  static std::optional<UserInfo> loginUserInfo(const std::string& userId);
  // Writes the profile into the user's existing database; false when it is missing or fails.
  static bool saveUserInfoToDb(const UserInfo& user);

  // The first cached reply among the URLs, looked up by MD5 of each URL in the disk cache.
  static std::optional<std::string> getCachedData(const std::vector<std::string>& urls);
  // The same, with the cache key it was found under (to drop an entry that turns out unusable).
  static std::optional<std::pair<std::string, std::string>> getCachedEntry(const std::vector<std::string>& urls);

  static std::string tokenOfDeleteMessage(const std::string& messageId, const std::string& uid);
  static std::string tokenOfPostStatus(const std::string& uid, const std::string& cid, const std::string& content);
  static std::string tokenOfComment(const std::string& uid, const std::string& sid, const std::string& content);
  static std::string tokenOfDeleteStatus(const std::string& first, const std::string& bid);
  static std::string tokenOfCancelPush(const std::string& first, const std::string& cid);
  static std::string tokenOfRegister(const std::string& account, const std::string& password);
};
