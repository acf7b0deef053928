/*
 * Hands the app's log folder to the engine's logger.
 */
#include "speech/frontend/support/EngineLogFolder.h"

#include "kit/Paths.h"
#include "speech/engine/msc_log.h"

void useAppLogFolderForEngine() { log_set_folder(kit::Paths::logs().c_str()); }
