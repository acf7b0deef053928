// The recognition session: what each recognition entry point does to the session's recognizer
// object. Session mode streams the audio while the caller writes (two workers,
// recog_workers.h); one-shot mode sends everything with the first result fetch.
// Threads: begin and end from the caller's control thread; write (audio thread), fetch (polling
// thread) and upload may run at the same time as each other and as the workers.
// Locking: see msc_recognizer.h.
#pragma once

#include <cstdint>

struct recognizer;

constexpr uint32_t RECOG_VAD_STEP_SAMPLES = 3200;
constexpr uint32_t RECOG_VAD_BEGIN_TIMEOUT_MS = 10000;
constexpr uint32_t RECOG_VAD_SPEECH_TAIL_MS = 2000;

int recog_session_begin(recognizer *object, const char *grammarList, const char *params);
int recog_audio_write(recognizer *object, const void *data, uint32_t length, int audioStatus, int *epStatus,
                      int *recStatus);
// *text is the result (owned by the object until the next fetch) or null.
int recog_get_result(recognizer *object, uint32_t waitTime, const char **text, int *status);
int recog_upload_data(recognizer *object, const char *dataName, const void *data, uint32_t dataLen, const char *params,
                      const char **id);
int recog_session_end(recognizer *object);
