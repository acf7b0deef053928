#pragma once
// The folder the programs of one user share: named pasteboards, the URL-scheme registry and the
// running app's hand-over socket. Under $LUMORA_HOME/Shared when LUMORA_HOME is set (tests and the
// demo, so that a test's programs meet only each other), else $XDG_RUNTIME_DIR/lumora, else
// $TMPDIR/lumora-shared-<uid>. Made 0700 on first use; a folder that is not the user's own is refused.
//
// A refused folder (a link, a file, another user's: one who made it first in a TMPDIR every user
// writes to) gives way to "Shared" in the home's preferences folder, the user's own, where the
// programs of that home meet instead (logged once a program). An error when that cannot be made
// either.

#include <filesystem>

#include "kit/Result.h"

namespace kit::SharedFolder {
Result<std::filesystem::path> path();
}  // namespace kit::SharedFolder
