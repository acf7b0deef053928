// Speech blocks and the speech manager.
// Threads: see speech_buf.h. Locking: the manager's speech lock around the tail top-up and the
// front take; the lists' own locks around every push and pop.
#include "speech/engine/speech_buf.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

#include <cstdlib>
#include <new>

namespace {

// Moves audio through a queue of fixed-size blocks and reuses the emptied ones. data_in_mngr fills
// the tail block and then adds blocks taken from the spare list or the heap;
// speech_mngr_take_ready hands the front block to the consumer. From then on the consumer owns
// that block, until recycle_speech_block resets it and puts it back among the spares. The guard
// class ties the manager's speech lock to a scope, so early returns release it too.
class speech_guard {
 public:
  explicit speech_guard(speech_mngr *mngr) : lock_(mngr->speech_lock) { ispmutex_acquire(lock_, ISP_LOCK_TIMEOUT_MS); }
  ~speech_guard() { ispmutex_release(lock_); }
  speech_guard(const speech_guard &) = delete;
  speech_guard &operator=(const speech_guard &) = delete;

 private:
  ispmutex lock_;
};

speech_block *as_block(isp_list_item item) { return reinterpret_cast<speech_block *>(item); }

uint32_t free_space(const speech_block *block) { return block->capacity - block->used; }

void copy_in(speech_block *block, const unsigned char *data, uint32_t length) {
  isp_memcpy(block->data + block->used, data, length);
  block->used += length;
}

// Relies on spare blocks having been reset before they were stored, since nothing is cleared here.
// Null means that there was no spare and the heap had no memory either.
speech_block *spare_or_new(speech_mngr *mngr) {
  speech_block *block = as_block(isp_list_pop_front(mngr->spare));
  return block != nullptr ? block : speech_buf_init(mngr->block_size);
}

void free_all(isp_list *list) {
  for (speech_block *block = as_block(isp_list_pop_front(list)); block != nullptr;
       block = as_block(isp_list_pop_front(list))) {
    speech_buf_free(block);
  }
}

}  // namespace

speech_block *speech_buf_init(uint32_t capacity) {
  auto *block = new (std::nothrow) speech_block{};
  // Capacity 0 is a success: the block exists with null data, and any later bytes fail to fit.
  if (block != nullptr && capacity > 0) {
    block->data = static_cast<unsigned char *>(malloc(capacity));
    if (block->data == nullptr) {
      delete block;
      block = nullptr;
    } else {
      block->capacity = capacity;
      block->data[0] = 0;
    }
  }
  if (block == nullptr) log_error("speech_buf_init| malloc memory for speech failed, the memory must be exhausted!");
  return block;
}

void speech_buf_free(speech_block *block) {
  if (block == nullptr) return;
  free(block->data);
  delete block;
}

void speech_buf_reset(speech_block *block) {
  if (block == nullptr) return;
  block->used = 0;
  if (block->data != nullptr) block->data[0] = 0;
}

int speech_data_in(speech_block *block, const void *data, uint32_t length) {
  if (block == nullptr || data == nullptr || length == 0) return MSC_OK;
  // Compared with the free space and not as used plus length, a sum that could wrap around in 32
  // bits; used never exceeds capacity, so the subtraction cannot.
  if (length > free_space(block)) {
    log_warning("speech_data_in| there is no enough memory to store more audio data!");
    return MSC_ERR_NO_MEMORY;
  }
  copy_in(block, static_cast<const unsigned char *>(data), length);
  return MSC_OK;
}

speech_mngr *new_speech_mngr(int block_count, uint32_t block_size) {
  auto *mngr = new (std::nothrow) speech_mngr{};
  if (mngr == nullptr) {
    log_error("speech_buf_init| malloc memory for speech failed, the memory must be exhausted!");
    return nullptr;
  }
  // A count below 1 is raised to 1. Both lists get the same size.
  const size_t bytes = isp_list_block_size(block_count < 1 ? 1 : block_count);
  mngr->block_size = block_size;
  mngr->speech = isp_list_create(nullptr, bytes);
  mngr->spare = isp_list_create(nullptr, bytes);
  mngr->speech_lock = ispmutex_create();
  if (mngr->speech == nullptr || mngr->spare == nullptr || mngr->speech_lock == nullptr) {
    log_error("speech_buf_init| create speech list or garbage list failed!");
    isp_list_destroy(mngr->speech);
    isp_list_destroy(mngr->spare);
    ispmutex_destroy(mngr->speech_lock);
    delete mngr;
    return nullptr;
  }
  return mngr;
}

void release_speech_mngr(speech_mngr *mngr) {
  if (mngr == nullptr) return;
  // The blocks are freed first, while the lists can still be popped.
  clear_mngr(mngr);
  isp_list_destroy(mngr->speech);
  isp_list_destroy(mngr->spare);
  ispmutex_destroy(mngr->speech_lock);
  delete mngr;
}

void clear_mngr(speech_mngr *mngr) {
  if (mngr == nullptr) return;
  free_all(mngr->speech);
  free_all(mngr->spare);
}

int data_in_mngr(speech_mngr *mngr, const void *data, uint32_t length) {
  if (mngr == nullptr || data == nullptr || length == 0) return MSC_OK;
  const auto *bytes = static_cast<const unsigned char *>(data);
  // Held for the whole append, so the consumer does not judge the queue between the top-up and the
  // new blocks.
  speech_guard guard(mngr);
  speech_block *tail = as_block(isp_list_peek_back(mngr->speech));
  // With blocks of 640 bytes and a tail holding 600, a write of 100 puts 40 here and the other 60
  // into a new block below. Filling the tail first keeps the bytes in order and means that blocks
  // ahead of the tail are full.
  if (tail != nullptr && free_space(tail) > 0) {
    uint32_t part = length < free_space(tail) ? length : free_space(tail);
    copy_in(tail, bytes, part);
    bytes += part;
    length -= part;
  }
  while (length > 0) {
    speech_block *block = spare_or_new(mngr);
    if (block == nullptr) {
      log_error("data_in_mngr| malloc memory for speech block failed, the memory must be exhausted!");
      return MSC_ERR_NO_BUFFER;
    }
    uint32_t part = length < block->capacity ? length : block->capacity;
    copy_in(block, bytes, part);
    if (isp_list_push_back(mngr->speech, reinterpret_cast<isp_list_item>(block)) == nullptr) {
      log_error("data_in_mngr| numbers of speech block in speech list has reached its maximum number!");
      // The queue did not take the block, so it still belongs to this function. Parts queued by
      // earlier rounds remain, so sending the whole buffer again would queue those bytes twice.
      speech_buf_free(block);
      return MSC_ERR_NO_BUFFER;
    }
    bytes += part;
    length -= part;
  }
  return MSC_OK;
}

void reset_mngr(speech_mngr *mngr) {
  if (mngr == nullptr) return;
  for (speech_block *block = as_block(isp_list_pop_front(mngr->speech)); block != nullptr;
       block = as_block(isp_list_pop_front(mngr->speech))) {
    recycle_speech_block(mngr, block);
  }
}

void recycle_speech_block(speech_mngr *mngr, speech_block *block) {
  if (mngr == nullptr || block == nullptr) return;
  // The reset has to come before the push, because a block in the spare list may be handed to the
  // writer as it is.
  speech_buf_reset(block);
  if (isp_list_push_back(mngr->spare, reinterpret_cast<isp_list_item>(block)) == nullptr) speech_buf_free(block);
}

speech_block *speech_mngr_take_ready(speech_mngr *mngr, int audio_ended) {
  if (mngr == nullptr) return nullptr;
  speech_guard guard(mngr);
  speech_block *front = as_block(isp_list_peek_front(mngr->speech));
  if (front == nullptr) return nullptr;
  // A lone front block is also the tail and may still be topped up, so a second block must stand
  // behind it. With blocks of 640 bytes and 700 written, the first take gets the full block, and
  // the remaining 60 bytes are held back until audio_ended is set, when a partly filled block may
  // leave too.
  bool may_take = audio_ended != 0 || (isp_list_count(mngr->speech) >= 2 && front->used == front->capacity);
  return may_take ? as_block(isp_list_pop_front(mngr->speech)) : nullptr;
}

int speech_mngr_count(speech_mngr *mngr) {
  if (mngr == nullptr) return 0;
  speech_guard guard(mngr);
  return isp_list_count(mngr->speech);
}
