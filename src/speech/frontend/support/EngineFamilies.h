#pragma once
// The engine's recognition and synthesis families are process-wide: one QISRInit (QTTSInit) starts
// a family for every caller, and one QISRFini (QTTSFini) ends it for all. The engine wrappers start
// and end their use here, so a family ends with its last user and never under a newer one (an old
// wrapper that lets go on its own thread a moment after a new one started), and the application can
// end a family at its quit, before the process's exit handlers run.
// Threads: any. Locking: one mutex per family around its init, its fini and its count of users.
#include <string>

enum class EngineFamily { Recognition, Synthesis };

// A family's two calls (QISRInit/QISRFini or QTTSInit/QTTSFini), handed in by the wrapper that
// links them, so that a program needs only the families it uses.
struct EngineFamilyCalls {
  int (*init)(const char* configs);
  int (*fini)();
};

// The family's init with `config`. On success the caller counts as a user unless it already is one
// (`alreadyUser`). A failed synthesis init is undone (its fini) when the family has no other user.
// Returns the init's code.
int beginEngineUse(EngineFamily family, EngineFamilyCalls calls, const std::string& config, bool alreadyUser);
// One user lets go; the last one ends the family.
void endEngineUse(EngineFamily family);
int engineUsers(EngineFamily family);
// For the application's quit: ends the family now when it has users, and makes every later end of a
// use (a wrapper still alive) a no-op, so that no fini runs after the application has gone.
void endEngineFamilyAtQuit(EngineFamily family);
