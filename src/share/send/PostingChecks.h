#pragma once
// What keeps each network's client from posting, read from what it keeps of its log-in, as it would
// read it for a post: Sina Weibo's token (keychain) with its user id and expiry time (the user
// defaults' "SinaWeiboAuthData"), QQ Zone's token (keychain) with its expiry time and open id (the
// defaults), the Tencent Weibo engine's token, open id and refresh token (keychain), the community's
// log-in id (the defaults; its password is in the keychain). Only an expiry time reached says the
// log-in ended (Expired); what is missing says which file did not give it (the keychain's or the
// settings', unreadable, damaged or without it), so that nothing is unbound on its word. Thread-safe
// (the keychain and the defaults are).

#include <string>

#include "share/AccountPosting.h"

namespace share::accounts {

// None for WeChat, which keeps nothing of its own.
PostingRefusal postingRefusal(const std::string& provider);

// Makes it the share-account store's check, with the reader of the user ids the clients keep (the
// app, at launch, before the store opens: an account row the store lost is written again from them).
void installPostingChecks();

}  // namespace share::accounts
