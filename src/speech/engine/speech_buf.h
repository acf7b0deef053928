// Speech buffers: the speech block (a byte buffer of fixed capacity) and the speech manager (a
// bounded queue of fixed-size blocks with a spare list for reuse), through which recorded audio
// flows from the caller's writes to the recognition session's encoding worker.
// Threads: one writer (data_in_mngr) and one consumer (speech_mngr_take_ready, then
// recycle_speech_block) may work on one manager at once.
// Locking: each bounded list locks itself; the manager's speech lock guards the queue's tail
// block while the writer tops it up and while the consumer decides whether the front block may
// be taken, so a block is never taken while it can still grow.
#pragma once

#include "speech/engine/isp_list.h"
#include "speech/engine/isp_platform.h"

#include <cstdint>

struct speech_block {
  unsigned char *data;  // null for capacity 0
  uint32_t capacity;
  uint32_t used;
};

struct speech_mngr {
  isp_list *speech;  // queued blocks, oldest first
  isp_list *spare;   // emptied blocks kept for reuse
  uint32_t block_size;
  ispmutex speech_lock;
};

speech_block *speech_buf_init(uint32_t capacity);  // null without memory
void speech_buf_free(speech_block *block);
void speech_buf_reset(speech_block *block);
// Appends all the bytes or none: 0 (also for no data); 10101 when they do not all fit.
int speech_data_in(speech_block *block, const void *data, uint32_t length);

speech_mngr *new_speech_mngr(int block_count, uint32_t block_size);  // null on failure
void release_speech_mngr(speech_mngr *mngr);
void clear_mngr(speech_mngr *mngr);  // frees every queued and spare block
// Appends audio: tops up the last queued block, then queues blocks of block_size. 0; 10117 no
// block can be made or the queue is full (what was queued before stays queued).
int data_in_mngr(speech_mngr *mngr, const void *data, uint32_t length);
void reset_mngr(speech_mngr *mngr);  // every queued block goes to the spare list
void recycle_speech_block(speech_mngr *mngr, speech_block *block);
// The consumer's take: the front block once at least two are queued and it is full, or any
// front block once the audio has ended (audio_ended non-zero). Null when none may be taken.
speech_block *speech_mngr_take_ready(speech_mngr *mngr, int audio_ended);
int speech_mngr_count(speech_mngr *mngr);  // queued blocks
