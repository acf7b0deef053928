#pragma once
// Whether a bound account's partner client would post, and if not, why. What a client keeps of its
// log-in besides the account's row (its own token, its expiry time, in the keychain or the user
// defaults) is the client's business, which `share` may not reach: the app installs one check at
// launch (share::accounts::installPostingChecks); without one, an account posts as its row says. The
// store asks it at each read of a bound account (ShareInfoDao), so an account shows bound only while
// its client would post. Only an expiry time reached is the account's end (the store unbinds it);
// every other refusal is what this launch could not read, which a later launch may read again.
// Thread-safe: the store reads accounts from workers too.

#include <functional>
#include <string>

#include "kit/Result.h"

namespace share {

enum class PostingRefusal {
  None,                // the client would post
  Expired,             // its expiry time has passed: the one refusal that unbinds the account
  KeychainUnreadable,  // the keychain file cannot be read (no right to, a link whose file is not there)
  KeychainRefused,     // the keychain file is refused: another user's, or others may write it
  KeychainDamaged,     // the keychain file read as damaged this launch and was set aside
  TokenMissing,        // the keychain (its file gone, or without this entry) holds no token for it
  SettingsUnreadable,  // the settings file cannot be read this launch
  SettingsDamaged,     // the settings file read as damaged this launch and was set aside
  LogInMissing,        // the settings file was read and holds no log-in for it (no user, no expiry time)
  // Neither file holds anything of its log-in (both gone, as with their folder): both are named.
  TokenAndLogInMissing,
};

// Whether the store writes the account unbound on this refusal's word (only an expiry reached).
bool unbindsTheAccount(PostingRefusal why);

// Why a token read from the keychain cannot serve: None when it holds text; otherwise the keychain
// file's state says whether it could not be read, was damaged or simply does not hold the token.
PostingRefusal refusalOfToken(const kit::Result<std::string>& token);

using PostingCheck = std::function<PostingRefusal(const std::string& provider)>;
// The user id the provider's client keeps of its log-in, which the account's row names; "" when it
// keeps none.
using AccountUserId = std::function<std::string(const std::string& provider)>;

// Installs the check and the reader of user ids (null: none).
void setPostingCheck(PostingCheck check, AccountUserId userId = nullptr);
// The installed check's answer for the provider; None without a check.
PostingRefusal postingRefusal(const std::string& provider);
// The installed reader's answer for the provider; "" without one.
std::string accountUserId(const std::string& provider);

}  // namespace share
