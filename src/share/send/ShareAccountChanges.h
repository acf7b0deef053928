#pragma once
// What binding and unbinding an account changes besides the client's own session, shared by the
// share settings screens of both idioms and the share screen: the expiry keys the start-up token
// check reads, the stored credentials, and the account's record. Each function returns the record
// the account now has; the caller stores it (ShareInfoDao::insert) and shows it.

#include <optional>

#include "share/ShareInfo.h"
#include "share/send/PartnerAccountBinding.h"

namespace share::accounts {

// After a partner log-in: the expiry keys written (the binding stored the session itself).
ShareInfo boundSina(const PartnerSession& session);
ShareInfo boundTencent(const PartnerSession& session);
ShareInfo boundQZone(const PartnerSession& session);
// The Sina Weibo client found its token refused: not bound any more, its expiry key removed.
ShareInfo sinaExpired(const std::string& userId);

// A record with only its provider: not bound, not shared to, no tokens.
ShareInfo cleared(const std::string& provider);

// Unbinding: the account's session ends through its binding (when one is installed) and every
// stored credential goes, not only the expiry.
ShareInfo unbindVanu();
ShareInfo unbindSina();
// nullopt when the client kept its token: the account stays bound.
std::optional<ShareInfo> unbindTencent();
ShareInfo unbindQZone();

}  // namespace share::accounts
