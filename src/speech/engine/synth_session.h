// The synthesis session: text in, audio out through the speech service. Session mode ("ssm" on)
// keeps an explicit session ("ssb", "syn" per text, "fch" per audio fetch, "sse"); one-shot mode
// sends the parameters and the text with each fetch. "sym=stn" sends the text in pieces of 256
// bytes, advanced by the service's "ced"; "sym=dis" and svc_mode hand the work to the local
// engine.
// Threads: the caller's; the session holds no thread. Locking: see msc_synthesizer.h.
#pragma once

#include <cstdint>

struct synthesizer;

int synth_session_begin(synthesizer *object, const char *params);
int synth_text_put(synthesizer *object, const char *text, uint32_t length, const char *params);
// *audio stays valid until the next audio get, text put or session end. *status is 1 while more
// audio follows and 2 once the text is synthesized completely.
int synth_audio_get(synthesizer *object, const void **audio, uint32_t *length, int *status);
int synth_session_end(synthesizer *object);
// The audio information text: the mark information once an answer brought some, else "ced=N".
const char *synth_audio_info(const synthesizer *object);
