#pragma once
// Every host name any thread of the test's process asks a resolver for, and everything written to
// the process's standard error (the app's log, the web engine's and its child processes' lines).
//
// The names are heard where they leave for a resolver: the C library's lookups (getaddrinfo and its
// kin, the res_ queries), defined again in the test program so that every library's call lands here
// first (the program's definitions come first in the dynamic linker's order; it must export them:
// ENABLE_EXPORTS), and every DNS question sent on a socket of the program's own to port 53 or 5353
// (a resolver of a library's own, multicast DNS). A test program links ResolverWatch.cpp itself.

#include <string>
#include <vector>

namespace testsupport {

// The names asked since the program started, in order.
std::vector<std::string> namesAsked();
// Whether a lookup made the way a library makes it (through the dynamic linker) reaches the watch.
bool resolverWatched();

// Standard error, from the first call on (call it before anything starts a thread or a child that
// writes there): what is written there is kept and passed on to the standard error the program had.
class StandardErrorWatch {
 public:
  static StandardErrorWatch& start();
  std::string text() const;  // all that was written since the watch started
  std::size_t size() const;

 private:
  StandardErrorWatch();
};

}  // namespace testsupport
