#pragma once
// Secrets kept outside the user defaults, per (service, account).
//
// Backend, chosen once per process by the setting "keychain.backend":
//   "auto"   the desktop's Secret Service when the session bus offers one (checked without blocking),
//            else the file;
//   "secret-service", "file".
// The file backend is Library/Preferences/keychain.json, mode 0600, in a folder of mode 0700. A link
// there is read and written through (the link stays) only when nobody but the user could have made
// it or changed what it reaches: the link the user's, leading straight to a regular file of the
// user's of mode 0600 in a folder only the user can write. A file of another mode or owner, or a link
// that is not so, is refused, never read, and logged once: its secrets read as absent, a removal
// fails, and the next secret stored sets it aside ("keychain.json.refused", the link itself when it is
// one) and starts a new file. A folder in its place is refused too, but not set aside: nothing is
// stored until it is gone. A file that cannot be read (no right to, a link whose file is not there)
// is an error, logged once for each reason, never an empty keychain: nothing is written over it. A
// file that does not parse is set aside at once ("keychain.json.damaged"; earlier ones are never
// replaced, "-2" and on) and the keychain starts empty; like a refused file's, what it held reads as
// lost for the launch (fileLoss). The file's text is never logged. The first secret stored logs where
// secrets are kept and why (never the secret). Thread-safe; the Secret Service calls are made from a
// worker so that no caller waits on the bus without a time limit.

#include <string>

#include "kit/Result.h"

namespace kit::Keychain {

Result<void> setSecret(const std::string& service, const std::string& account, const std::string& secret);
// NotFound when nothing is stored.
Result<std::string> secret(const std::string& service, const std::string& account);
// The secret, nothing when the keychain was read and holds none, or why it could not be read
// (refused, unreadable, or refused or damaged earlier this launch, whose secrets are out of reach):
// what decides a write asks this, never takes an error for "none".
Found<std::string> lookUp(const std::string& service, const std::string& account);
Result<void> removeSecret(const std::string& service, const std::string& account);

// "secret-service" or "file": what this process uses.
std::string backendName();

// Whether this process has found the keychain file refused or damaged; it stays so after the file
// was set aside, since what it held is out of reach for the whole launch.
enum class FileLoss { None, Refused, Damaged };
FileLoss fileLoss();
// Whether `error` is that refusal (already logged by the keychain: callers need not log it again).
bool isRefusal(const Error& error);
// Whether the keychain logged `error` itself (a refusal, or a file that cannot be read): callers
// need not log it again.
bool isLogged(const Error& error);

}  // namespace kit::Keychain
