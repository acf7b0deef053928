#pragma once
// The user's registry of URL schemes and the programs that take their URLs, shared by every program
// of the user (a file in the shared folder). An app registers the schemes it declares at start; a
// stand-in partner app registers its own while it is "installed". A handler is an argument list
// (the program and its fixed arguments); the URL is added as one more argument, never through a
// shell, so no character of a URL can change what runs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Result.h"

namespace kit::UrlSchemes {

// The scheme of a URL, lower case; empty when the text has none ("a+b-c.d:" rules of URLs).
std::string schemeOf(std::string_view url);
bool isValidScheme(std::string_view scheme);

// Changes wait for the registry's lock (kit::kLockWait at most): when another program keeps it
// longer, the change is not made and the error (Timeout) names the lock.
//
// Makes `argv` (not empty; argv[0] an absolute path) the handler of `scheme`, replacing any other.
Result<void> registerHandler(const std::string& scheme, const std::vector<std::string>& argv);
// The same for several schemes, in one change (one wait for the lock): all are registered or none.
Result<void> registerHandlers(const std::vector<std::string>& schemes, const std::vector<std::string>& argv);
// Removes the scheme's handler (a missing one is fine).
Result<void> unregisterHandler(const std::string& scheme);
// The handler registered for the URL's scheme, if any (a damaged registry reads as empty). Fit for
// the main thread: it waits for a change under way only briefly (kit::kReadLockWait), then reads
// the registry as it stands.
std::optional<std::vector<std::string>> handlerFor(std::string_view url);

// Starts the URL's handler with the URL as its last argument. Returns the child's process id.
Result<int> launch(const std::string& url);

}  // namespace kit::UrlSchemes
