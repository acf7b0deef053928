#pragma once
// What a partner's "token expired" reply means for the share roads: the codes that say so, and the
// unbinding that follows, which leaves nothing of the account behind (the account row reset, the
// expiry key and every stored credential removed) so that the next share asks for a log-in. Each
// unbinding is announced, so that a screen showing the account (the share screen that sent the
// post) shows it unbound at once. The row goes first: an unbinding the store refuses (the keychain
// or the accounts' database not writable) leaves the account whole, its client's session too, and
// the next share meets the expiry again. Main thread.

class SinaWeibo;
class TCWBEngine;

namespace share::expiry {

// Posted once an expiry has unbound an account; the object is its provider as the account store
// names it (a std::string: "sina", "qq", "qzone", "vanu").
inline constexpr const char* kAccountExpiredNotification = "ShareAccountExpired";

bool isSinaExpiry(long long errorCode);                  // 21314-21317, 21327, 21332
bool isTencentExpiry(long long ret, long long errcode);  // ret 3 with errcode 32-38, 10037-10039
bool isQZoneExpiry(long long ret);                       // 9016-9019, -23

// `client` may be null (no Sina client in this process).
void unbindSina(SinaWeibo* client);
void unbindTencent(TCWBEngine& engine);
void unbindQZone();
// The community refused the stored credentials: the log-in ends (id, password and digest removed)
// and its account row is reset.
void endVanuLogin();

}  // namespace share::expiry
