#pragma once
// The token the stand-in QQ Zone app (`lumora-partner-app` for "mqzoneopensdkapi") hands back for a
// log-in through the app. The QQ Connect stand-in knows it from its start, so that its Open API
// accepts a log-in through the app as it accepts one through its log-in page.

namespace standins::qqconnect {

inline constexpr const char* kQZoneAppOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
inline constexpr const char* kQZoneAppToken = "E9F8D7C6B5A4938271605F4E3D2C1B0A";

}  // namespace standins::qqconnect
