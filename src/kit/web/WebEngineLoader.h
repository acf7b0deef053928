#pragma once
// Loads the web engine module (WebEngineModule.h) once, the first time it is asked for, where
// kit/modules/Modules.h looks for modules. Main thread only.

#include <string>

#include "kit/Result.h"
#include "kit/modules/WebEngineModule.h"

namespace kit::webengine {

// For the tests that prove the engine's door holds where the page's script is gone: pages made from
// now on run without the app's closed-room script (`false`), or with it again. The app never calls it.
void setRoomScriptForTests(bool on);
bool roomScript();

// Remembers a page scheme for the engine; schemes must be known before the engine starts.
void addPageScheme(const std::string& scheme);

// The engine, loading and starting it on the first call; an error (logged once) when the module
// cannot be found or loaded, and the same error on every later call.
Result<Engine*> engine();

// The engine if it was started, else null: for work that needs no engine when none runs.
Engine* startedEngine();

}  // namespace kit::webengine
