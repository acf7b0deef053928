// The recognizer session object: one per recognition session, made in the session manager's
// slot 1. It carries the engine resource (subject "asr"), the audio buffers between the caller's
// writes and the two session workers, the parameters and grammars of the session begin, the
// filed results and the flags and counters the threads hand over.
// Threads: the caller's audio thread (writes), the caller's polling thread (results), the
// encoding worker and the send/receive worker (recog_workers.h) share it.
// Locking: `lock` guards the two speech blocks; the speech manager, the send list and the result
// list lock themselves; `resource->mutex` guards the resource's key record, its message counter
// and its traffic counters; `send_lock` keeps two senders (the worker and an upload on the
// caller's thread) from interleaving their bytes on the transport. Every flag, counter and state
// word that another thread reads is an atomic.
#pragma once

#include "speech/engine/isp_list.h"
#include "speech/engine/isp_platform.h"
#include "speech/engine/msc_local.h"
#include "speech/engine/msc_params.h"

#include <atomic>
#include <cstdint>

struct msc_resource;
struct speech_block;
struct speech_mngr;
struct coding_handle;
struct vad_detector;
struct recog_results;
struct isr_result;
struct recog_conf;

constexpr int RECOG_MAX_GRAMMARS = 16;
constexpr size_t RECOG_TYPE_SIZE = 256;
constexpr size_t RECOG_RESULT_TYPE_SIZE = 16;
constexpr size_t RECOG_UPLOAD_ID_SIZE = 256;
constexpr int RECOG_SEND_LIST_CAPACITY = 256;

enum recog_state {
  RECOG_STATE_BEGUN = 0,
  RECOG_STATE_OPEN = 1,  // server session open, or one-shot mode
  RECOG_STATE_ENDING = 2,
  RECOG_STATE_END_QUEUED = 3,
  RECOG_STATE_BEGIN_FAILED = 4,
};

struct recog_grammar {
  char *text;  // owned
  char type[RECOG_TYPE_SIZE];
};

struct recognizer {
  msc_resource *resource;  // owned; subject "asr"
  recog_conf *config;      // the recognizer configuration (owned by the engine state)
  ispmutex lock;           // the two speech blocks
  ispmutex send_lock;      // one sender on the transport at a time
  speech_block *raw_block;
  speech_block *coded_block;
  speech_mngr *mngr;

  std::atomic<int> first_block;
  std::atomic<int> audio_status;  // the last audioStatus written, 1 at the front point, 4 input over
  std::atomic<int> encoding_end;
  std::atomic<int> speech_written;
  std::atomic<int> speech_present;
  std::atomic<int> utterance_closed;
  std::atomic<int> results_complete;  // the utterance's last result arrived
  std::atomic<int> last_block_sent;

  msc_param_list params;  // of the session begin; freed once the server has them (session mode)
  int session_mode;
  int coding_index;
  int coding_level;
  char audio_format[RECOG_TYPE_SIZE];
  char result_type[RECOG_RESULT_TYPE_SIZE];
  char grammar_type[RECOG_TYPE_SIZE];
  recog_grammar grammars[RECOG_MAX_GRAMMARS];
  int grammar_count;
  int begin_multipart;           // the session-begin message carries parts
  std::atomic<int> net_type_id;  // of this session (the configuration's stays); the worker may switch it
  int net_enabled;
  uint32_t vad_begin_timeout;
  uint32_t vad_speech_tail;

  std::atomic<int> pending_code;
  std::atomic<int> server_eps;
  std::atomic<int> completion_status;
  std::atomic<int> outstanding;   // result requests without a result yet
  std::atomic<int> result_bytes;  // of the result texts received
  std::atomic<int> state;

  isr_result *current;     // handed to the caller; freed at the next fetch
  recog_results *results;  // filed in sync-id order

  char upload_id[RECOG_UPLOAD_ID_SIZE];  // written by the worker before it sets upload_event
  ispevent upload_event;
  std::atomic<int> awaiting_upload;

  vad_detector *vad;
  void *vad_memory;

  coding_handle *coder;  // the encoding worker's, or the one session begin started
  ispevent encode_done;
  std::atomic<int> encode_stop;
  std::atomic<int> encode_running;
  isp_thread *encode_thread;

  isp_list *send_list;  // finished HTTP requests, oldest first
  std::atomic<int> send_stop;
  std::atomic<int> send_running;
  isp_thread *send_thread;

  local_session local;
};

recognizer *new_recognizer();  // null on failure (logged)
// Stops both workers (waiting for them) and frees everything the object holds.
void release_recognizer(recognizer *object);
