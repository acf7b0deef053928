#pragma once
// What binding and unbinding an account changes besides the client's own session, shared by the
// share settings screens of both idioms and the share screen: the expiry keys the start-up token
// check reads, the stored credentials, and the account's record. The binding functions return the
// record the account now has; the caller stores it (ShareInfoDao::insert) and shows it. Unbinding
// stores the record itself, through the caller, before it ends anything.

#include <functional>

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

// What a screen does with an account's new record: stores it and shows it. False when the store
// refused it (the screen has then told the user and shows what was stored before).
using StoreRecord = std::function<bool(ShareInfo)>;

// Unbinding, in the order that never leaves an account shown bound without a session: the cleared
// record is stored first, and only once it is does the session end through the account's binding
// (when one is installed) and every stored credential go, not only the expiry. A partner log-in of
// the account under way ends with it (PartnerAccounts::endLogIn), so its late answer binds nothing.
// A refused record changes nothing else. False when the account stays bound.
bool unbindVanu(const StoreRecord& store);
bool unbindSina(const StoreRecord& store);
// A Tencent Weibo client that keeps its token keeps the account bound: its earlier record is stored
// again.
bool unbindTencent(const StoreRecord& store);
bool unbindQZone(const StoreRecord& store);

}  // namespace share::accounts
