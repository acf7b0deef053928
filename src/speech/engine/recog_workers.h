// The two workers of a recognition session in session mode.
//   Encoding worker: codes the speech manager's full blocks with the session's coder into the
//   coded speech block while the caller is still writing, and everything left once the utterance
//   is closed (then sets the encoding-done event).
//   Send/receive worker: makes first contact ("ssb", racing up to three connections), streams
//   the audio as "auw" messages, asks for results with "grs", files every reply's result in
//   sync-id order and sends what the session end queues ("lge", "sse").
// Threads: each body runs on a thread of its own (isp_thread_create); the caller's threads write
// audio, fetch results and upload at the same time. A worker's last act is to clear its running
// flag; the owner then frees the thread record.
// Locking: see msc_recognizer.h. The send/receive worker alone receives on the transport; it and
// an upload send under the recognizer's send lock.
#pragma once

#include <cstdint>

struct recognizer;
struct http_request_message;

constexpr int RECOG_CONNECT_ATTEMPTS = 3;
constexpr uint32_t RECOG_CONNECT_SPACING_MS = 3000;
constexpr uint32_t RECOG_CONNECT_CHECK_MS = 50;
constexpr uint32_t RECOG_REPLY_SIZE = 33792;
constexpr uint32_t RECOG_RESULT_REQUEST_GAP_MS = 5000;
constexpr int RECOG_MAX_SERVER_RETRIES = 3;
constexpr uint32_t RECOG_POLL_MS = 50;
constexpr int RECOG_REPLY_OVERHEAD = 66;  // bytes of a reply's transport counted beyond its length

void *recog_encode_speech_worker(void *object);
void *recog_msg_send_recv_worker(void *object);

// First contact: sends the session-begin message on up to `attempts` connections started
// RECOG_CONNECT_SPACING_MS apart (also when every started one has failed already: a refusing
// server is not hammered) and keeps the first that answers. 0; the server's code (10110 busy on every attempt); 10114 within
// the configuration's time-out. *retryable is 0 for a failure another server will not mend.
int recog_try_connect(recognizer *object, http_request_message *begin, int attempts, int *retryable);

// Tells the session's transport to give up what it waits for (the first contact may be
// replacing it at that moment).
void recog_abort_transport(recognizer *object);

// The send list's emptiness under the list's own lock (its count is not read without it).
bool recog_send_list_empty(recognizer *object);

// Sends one request on the session's transport under the send lock, counting its bytes.
int recog_send(recognizer *object, const http_request_message *request);
