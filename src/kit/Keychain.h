#pragma once
// Secrets kept outside the user defaults, per (service, account).
//
// Backend, chosen once per process by the setting "keychain.backend":
//   "auto"   the desktop's Secret Service when the session bus offers one (checked without blocking),
//            else the file;
//   "secret-service", "file".
// The file backend is Library/Preferences/keychain.json, mode 0600, in a folder of mode 0700. A file
// of the user's that no one else may write is read whatever its other bits (0400, 0640, 0644, as a
// copy from a backup leaves it) and narrowed to 0600, logged once. A link there is read and written
// through (the link stays) only when nobody but the user could have made it or changed what it
// reaches: the link the user's, leading straight to such a file in a folder only the user can
// write. A file another user owns or others may write (group or other write bits), or a link that
// is not so, may have been planted: it is refused, never read, and logged once; its secrets read as
// absent, and nothing is stored or removed (the file stays as it is, never set aside) until it is
// mended, so that the secrets it holds are the user's again once it is. A folder in its place is
// refused too. A file that cannot be read (no right to, a link whose file is not there) is an error,
// logged once for each reason, never an empty keychain: nothing is written over it. A file that does
// not parse is set aside at once ("keychain.json.damaged"; earlier ones are never replaced, "-2" and
// on; setAsideAs) and the keychain starts empty; like a refused file's, what it held reads as lost
// for the launch (fileLoss). The file's text is never logged. The first secret stored logs where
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
// The name ("keychain.json.damaged") the file found damaged this launch was set aside as, "" when
// none was: what the user is told to put back.
std::string setAsideAs();
// The mode ("0644") the file had before it was narrowed to 0600 in this launch, once: "" after the
// first call, and when none was narrowed.
std::string takeNarrowedMode();
// Whether a secret could be stored now: the file reads (or is not there yet, or was set aside as
// damaged) and its folder takes a new file. A log-in asks this before it is sent, so that none is
// made that cannot be kept.
Result<void> readyToStore();

// Whether `error` is that refusal (already logged by the keychain: callers need not log it again).
bool isRefusal(const Error& error);
// Whether the keychain logged `error` itself (a refusal, or a file that cannot be read): callers
// need not log it again.
bool isLogged(const Error& error);

}  // namespace kit::Keychain
