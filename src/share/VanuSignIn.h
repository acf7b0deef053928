#pragma once
// Signing the user in to the community on this device, the same after a sign-up as after a log-in:
// the log-in is kept (VanuUtils: the id in the defaults, the password and its digest in the
// keychain) and the "vanu" share account is bound, so the share settings and the share screen's
// strip agree that the community is bound. Main thread.

#include <string>

namespace share {

// Posted once a sign-in is stored, after a sign-up as after a log-in: every screen that shows the
// community's binding shows it anew at once, also one that the sign-up screen was presented over.
inline constexpr const char* kVanuSignedInNotification = "VanuSignedIn";

// False when the log-in or the account could not be stored (nothing is tried without the accounts'
// database); then the log-in saved before stays as it was, and with none saved, none is kept.
bool signInToVanu(const std::string& userId, const std::string& password, const std::string& name,
                  const std::string& loginType);

}  // namespace share
