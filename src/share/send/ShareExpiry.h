#pragma once
// What a partner's "token expired" reply means for the share roads: the codes that say so, and the
// unbinding that follows, which leaves nothing of the account behind (the account row reset, the
// expiry key and every stored credential removed) so that the next share asks for a log-in.

class SinaWeibo;
class TCWBEngine;

namespace share::expiry {

bool isSinaExpiry(long long errorCode);                  // 21314-21317, 21327, 21332
bool isTencentExpiry(long long ret, long long errcode);  // ret 3 with errcode 32-38, 10037-10039
bool isQZoneExpiry(long long ret);                       // 9016-9019, -23

// `client` may be null (no Sina client in this process).
void unbindSina(SinaWeibo* client);
void unbindTencent(TCWBEngine& engine);
void unbindQZone();
// The community refused the stored credentials: the log-in ends (id, password and digest removed).
void endVanuLogin();

}  // namespace share::expiry
