#pragma once
// The community's follow list ("get_user_follow.php"): `//xml/result`, `//xml/total` and `user`
// elements with `user-id`, `user-name` and `user-icon`. Read per user, at most `total` of them; a
// user lacking one of the three is skipped.

#include <string_view>
#include <vector>

#include "kit/Result.h"
#include "share/atfriends/FriendRow.h"

// The entries, or an error: not XML, or a result other than "0000".
kit::Result<std::vector<FriendEntry>> parseVanuFollowReply(std::string_view body);
