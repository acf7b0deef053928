// The engine's working folder: where "usr.dat", the per-app folders (named by the app-id
// digest) and the session record files live. A setting: the layer above the engine (which defines
// it as "speech.work_dir") hands its value in, and without one the engine reads the environment
// variable of that key, $LUMORA_SPEECH_WORK_DIR, else takes the app's state folder (under
// $LUMORA_HOME "Library/Logs", else $XDG_STATE_HOME/lumora, else ~/.local/state/lumora), never
// the process's current folder.
// Threads: any. Locking: a mutex of its own around the stored value.
#pragma once

#include <cstddef>

// Sets the folder (null or "" goes back to the default). 0, or 10107 when it is too long.
int msc_set_work_dir(const char *folder);
// The folder in use, made (0700) when missing. Null when it does not fit out.
char *msc_work_dir(char *out, size_t size);
// The working folder joined with name; null when it does not fit.
char *msc_work_path(char *out, size_t size, const char *name);
// The per-app folder: the working folder joined with the app-id digest. With make set it is
// created (0700) when missing. Null when it does not fit or the digest is empty.
char *msc_app_dir(char *out, size_t size, const char *appid_digest, int make);
