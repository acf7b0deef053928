#pragma once
// The Vanu community's accounts, captchas and microblog entries, kept in memory for the life of
// the stand-in. Thread-safe: the two servers of the recipe service share one instance.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace standins::recipe {

// The app's default request-signing salt (its setting "vanu.token_salt"), written out here by
// hand so that a mistake in the app's token cannot pass on both sides.
inline constexpr const char* kCommunitySalt = "7d20c9e4f1b8a36e5c0d92f7a4e18b3c6f5d0a2e9";

// The sample account of the inline log-in (tests and the demo); its password's digest is what the
// app sends.
inline constexpr const char* kSampleName = "lumora-test";
inline constexpr const char* kSamplePassword = "lumora-pass";
inline constexpr const char* kSampleVanuId = "3001";

// How the follow list answers (tests switch it; a server error comes from the switchboard).
enum class FollowListMode { Normal, TotalBelowList, TotalAboveList, UserWithoutName, Result4000, HostileIds };

struct CommunityAccount {
  std::string vanuId, email, nick, passwordDigest;
};

class Community {
 public:
  Community();
  // The new account, or a refusal message when the e-mail is taken.
  std::optional<CommunityAccount> createAccount(const std::string& email, const std::string& pass,
                                                const std::string& nick, std::string& refusal);
  std::optional<CommunityAccount> account(const std::string& email) const;
  bool knowsUser(const std::string& uid) const;
  // The account whose e-mail or nick is `name` (or whose id is `uid`, when `name` is empty) and
  // whose password digest is `digest`; nullopt otherwise.
  std::optional<CommunityAccount> logIn(const std::string& name, const std::string& uid,
                                        const std::string& digest) const;
  // Whether `digest` is the password digest of user `uid`.
  bool checkDigest(const std::string& uid, const std::string& digest) const;
  // Tests: the id the next log-in answers instead of the account's, once (a too short id).
  void setNextLoginId(std::string id);

  std::string newCaptcha();  // its id
  std::optional<std::string> captchaCode(const std::string& id) const;
  // True once for a matching id and code: a captcha is used up by its check.
  bool checkCaptcha(const std::string& id, const std::string& code);

  std::string newBlogId();
  void setFollowListMode(FollowListMode mode);
  FollowListMode followListMode() const;
  // Tests: the id the next account gets, once (a service answering a too short id).
  void setNextVanuId(std::string id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, CommunityAccount> accounts_;  // by e-mail
  std::map<std::string, std::string> captchas_;       // id -> code
  int nextUser_ = 2001;
  std::string nextIdOverride_;
  mutable std::string nextLoginIdOverride_;
  int nextCaptcha_ = 1;
  int nextBlog_ = 90001;
  unsigned codeSeed_ = 4711;
  FollowListMode followListMode_ = FollowListMode::Normal;
};

}  // namespace standins::recipe
