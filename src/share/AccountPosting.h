#pragma once
// Whether a bound account's partner client would post. What a client keeps of its log-in besides the
// account's row (its own token, its expiry time, in the keychain or the user defaults) is the client's
// business, which `share` may not reach: the app installs one check at launch (share::accounts::
// installPostingChecks); without one, an account posts as its row says. The store asks it at each read
// of a bound account (ShareInfoDao), so an account shows bound only while its client would post.
// Thread-safe: the store reads accounts from workers too.

#include <functional>
#include <string>

namespace share {

enum class PostingRefusal {
  None,             // the client would post
  TokenUnreadable,  // its token is missing, or the keychain does not give it back
  Expired,          // its expiry time (or what goes with it) is missing, holds no time, or has passed
  CannotTellNow,    // what it keeps in the settings could not be read this launch (the file unreadable)
};

using PostingCheck = std::function<PostingRefusal(const std::string& provider)>;

// Installs the check (null: none).
void setPostingCheck(PostingCheck check);
// The installed check's answer for the provider; None without a check.
PostingRefusal postingRefusal(const std::string& provider);

}  // namespace share
