#pragma once
// Finds and loads the web engine module (WebEngineModule.h) once, the first time it is asked for.
// Where it looks, in turn:
//   $LUMORA_WEBENGINE_MODULE (a file), for a module kept elsewhere;
//   <program's folder>/../lib/lumora/, the installed layout (bin/lumora beside lib/lumora/);
//   the module of the build tree the program was built in.
// Main thread only. The module stays loaded to the end of the process.

#include <string>

#include "kit/Result.h"
#include "kit/qt/ui/WebEngineModule.h"

namespace kit::webengine {

// Remembers a page scheme for the engine; schemes must be known before the engine starts.
void addPageScheme(const std::string& scheme);

// The engine, loading and starting it on the first call; an error (logged once) when the module
// cannot be found or loaded, and the same error on every later call.
Result<Engine*> engine();

// The engine if it was started, else null: for work that needs no engine when none runs.
Engine* startedEngine();

}  // namespace kit::webengine
