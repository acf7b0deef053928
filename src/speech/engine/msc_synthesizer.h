// The synthesizer session object, as far as the session manager needs it: the engine resource
// (subject "tts") that carries the session id. The synthesis session's own state (buffers,
// workers, results) joins it here.
// Threads: the caller's. Locking: none.
#pragma once

struct msc_resource;

struct synthesizer {
  msc_resource *resource;  // owned
};

synthesizer *new_synthesizer();  // null on failure (logged)
void release_synthesizer(synthesizer *object);
