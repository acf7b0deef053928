#pragma once
// The environment of every program the app starts (a browser, the desktop's opener, a partner's
// app): the one the app was given, never what the app set in its own for itself. The web engine
// reads its switches and its sandbox setting from the process's environment, so the app sets them
// there (kit/web/WebEngineModule.cpp): a program started with them would inherit the engine's
// door, a port that is the app's and goes with it, and a sandbox the app turned off.

#include <string>
#include <vector>

namespace kit::programs {

// The environment as it stands, with each of the variables the app sets for itself alone (the web
// engine's switches and sandbox setting) as the app was started with it, or without it as the app was.
class Environment {
 public:
  Environment();
  // NAME=value entries ending in a null pointer, for posix_spawn and execve; valid while this lives.
  char* const* entries() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

}  // namespace kit::programs
