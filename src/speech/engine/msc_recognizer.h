// The recognizer session object, as far as the session manager needs it: the engine resource
// (subject "asr") that carries the session id. The recognition session's own state (buffers,
// workers, results) joins it here.
// Threads: the caller's. Locking: none.
#pragma once

struct msc_resource;

struct recognizer {
  msc_resource *resource;  // owned
};

recognizer *new_recognizer();  // null on failure (logged)
void release_recognizer(recognizer *object);
