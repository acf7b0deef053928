#pragma once
// Secrets kept outside the user defaults, per (service, account).
//
// Backend, chosen once per process by the setting "keychain.backend":
//   "auto"   the desktop's Secret Service when the session bus offers one (checked without blocking),
//            else the file;
//   "secret-service", "file".
// The file backend is Library/Preferences/keychain.json, mode 0600, in a folder of mode 0700; a file
// of another mode or owner (or a link) is refused, neither read nor replaced, and logged: its
// secrets read as absent. The first secret stored logs where secrets are kept and why (never the
// secret). Thread-safe; the Secret Service calls are made from a worker so that no caller waits on
// the bus without a time limit.

#include <string>

#include "kit/Result.h"

namespace kit::Keychain {

Result<void> setSecret(const std::string& service, const std::string& account, const std::string& secret);
// NotFound when nothing is stored.
Result<std::string> secret(const std::string& service, const std::string& account);
Result<void> removeSecret(const std::string& service, const std::string& account);

// "secret-service" or "file": what this process uses.
std::string backendName();

}  // namespace kit::Keychain
