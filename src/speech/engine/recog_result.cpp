// Recognition results: parsing one reply's result, filing by sync id and the seen-id window.
#include "speech/engine/recog_result.h"

#include "speech/engine/isp_list.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_exchange.h"
#include "speech/engine/mssp_key.h"

#include <cstdlib>
#include <cstring>

// Turns server replies into result records and hands the records out in sync-id order.
// recog_parse_isr_rslt makes a record, recog_results_file sorts it into the list, which then owns
// it, and recog_results_take passes it on to the caller, who frees it with release_isr_result.
// Separately, ids marked as seen push up a low mark, and the take compares the first record's id
// with that mark to decide whether an earlier reply is still missing. One mutex covers list, mark,
// window and hold state; the helpers working on the seen set expect it to be held.
struct recog_results {
  ispmutex lock;
  isp_list *list;  // isr_result pointers, ascending sync id
  // Seen sync ids: every id <= seen_low, plus window[i] for id seen_low + 1 + i.
  int seen_low;
  // With seen_low 4, id 7 is window[2]. Between calls window[0] is 0, because advance_low absorbs
  // an id that directly follows the mark.
  unsigned char window[RECOG_SEEN_WINDOW];
  // Since when the first record has been held back for a gap (0: not held).
  uint32_t held_since;
  // Tells whether held_since is valid. A tick count of 0 can be a real time, so held_since cannot
  // tell by itself.
  bool holding;
};

namespace {

struct locked {
  recog_results *results;
  explicit locked(recog_results *r) : results(r) { ispmutex_acquire(r->lock, ISP_WAIT_FOREVER); }
  ~locked() { ispmutex_release(results->lock); }
  // A copy would release the mutex a second time.
  locked(const locked &) = delete;
  locked &operator=(const locked &) = delete;
};

const mssp_content *result_part(mssp_message *reply) {
  for (mssp_content *part = mssp_next_content(reply, nullptr); part != nullptr; part = mssp_next_content(reply, part)) {
    const char *type = mssp_content_type(part);
    // Compares the 16 characters of the prefix, so a type with a suffix after "binary/recresult"
    // matches too.
    if (type != nullptr && std::strncmp(type, "binary/recresult", 16) == 0) return part;
  }
  return nullptr;
}

// Moves the mark over the run of seen ids directly above it. With seen_low 4 and a window of 1, 1,
// 0, 1 the mark becomes 6 and the window 0, 1, so id 8 is still recorded, now at index 1.
void advance_low(recog_results *results) {
  int shift = 0;
  while (shift < RECOG_SEEN_WINDOW && results->window[shift] != 0) ++shift;
  if (shift == 0) return;
  std::memmove(results->window, results->window + shift, RECOG_SEEN_WINDOW - shift);
  std::memset(results->window + RECOG_SEEN_WINDOW - shift, 0, shift);
  results->seen_low += shift;
}

void mark_seen_locked(recog_results *results, int sync_id) {
  if (sync_id <= results->seen_low) return;
  const long offset = static_cast<long>(sync_id) - results->seen_low - 1;
  // With seen_low 0, ids 1 to 256 fall on offsets 0 to 255 and id 257 is left out.
  if (offset >= RECOG_SEEN_WINDOW) return;
  results->window[offset] = 1;
  advance_low(results);
}

// Gives up waiting for the ids up to sync_id: later records do not wait for them again.
void give_up_gap(recog_results *results, int sync_id) {
  const long gap = static_cast<long>(sync_id) - results->seen_low;
  if (gap <= 0) return;
  // Beyond the window size the move below would get a negative length. A gap of exactly 256 still
  // works there: it moves nothing and clears everything.
  if (gap > RECOG_SEEN_WINDOW) {
    std::memset(results->window, 0, sizeof results->window);
  } else {
    std::memmove(results->window, results->window + gap, RECOG_SEEN_WINDOW - gap);
    std::memset(results->window + RECOG_SEEN_WINDOW - gap, 0, gap);
  }
  results->seen_low = sync_id;
  // The id after the gap may have been seen already. With seen_low 2, id 6 seen and the gap given
  // up to 5, the mark ends at 6.
  advance_low(results);
}

}  // namespace

void release_isr_result(isr_result *record) {
  if (record == nullptr) return;
  std::free(record->text);
  std::free(record);
}

int recog_parse_isr_rslt(mssp_message *reply, int *completion_status, isr_result **record) {
  if (record == nullptr) return MSC_ERR_INVALID_ARG;
  *record = nullptr;
  if (reply == nullptr) return MSC_ERR_INVALID_ARG;
  int status = 0;
  int rcs = 0;
  if (get_mssp_int_param(reply, "rcs", &rcs) == MSC_OK) {
    if (completion_status != nullptr) *completion_status = rcs;
    if (rcs == 1) status = 5;
  }
  const mssp_content *part = result_part(reply);
  uint32_t text_length = 0;
  const void *text = part != nullptr ? mssp_content_data(part, &text_length) : nullptr;
  int rss = 0;
  const bool has_rss = get_mssp_int_param(reply, "rss", &rss) == MSC_OK;
  // An explicit "rss" replaces the 5 set above: "rcs" 1 with "rss" 2 gives status 2.
  if (has_rss) status = rss;
  // *completion_status may have been updated even though no record is made.
  if (!has_rss && text == nullptr && status != 5) return MSC_OK;

  // Zeroed memory leaves text null and text_length 0 for a record that carries only a status.
  auto *made = static_cast<isr_result *>(std::calloc(1, sizeof(isr_result)));
  if (made == nullptr) return MSC_ERR_NO_BUFFER;
  made->sync_id = recog_reply_sync_id(reply);
  made->status = status;
  if (text != nullptr) {
    // Widened before the addition, so that a 64-bit size_t cannot wrap for a length near the
    // 32-bit limit.
    made->text = static_cast<char *>(std::malloc(static_cast<size_t>(text_length) + 2));
    if (made->text == nullptr) {
      std::free(made);
      return MSC_ERR_NO_BUFFER;
    }
    std::memcpy(made->text, text, text_length);
    made->text[text_length] = '\0';
    made->text[text_length + 1] = '\0';
    made->text_length = text_length;
  }
  *record = made;
  return MSC_OK;
}

recog_results *new_recog_results() {
  auto *results = static_cast<recog_results *>(std::calloc(1, sizeof(recog_results)));
  if (results == nullptr) return nullptr;
  results->lock = ispmutex_create();
  results->list = isp_list_create(nullptr, isp_list_block_size(RECOG_RESULT_CAPACITY));
  if (results->lock == nullptr || results->list == nullptr) {
    release_recog_results(results);
    return nullptr;
  }
  return results;
}

void release_recog_results(recog_results *results) {
  if (results == nullptr) return;
  if (results->list != nullptr) {
    // The list holds only pointers, so the records are freed before it. The mutex goes after both,
    // since clearing takes it.
    recog_results_clear(results);
    isp_list_destroy(results->list);
  }
  if (results->lock != nullptr) ispmutex_destroy(results->lock);
  std::free(results);
}

void recog_results_clear(recog_results *results) {
  locked guard(results);
  while (!isp_list_empty(results->list))
    release_isr_result(reinterpret_cast<isr_result *>(isp_list_pop_front(results->list)));
  // The next first record starts a hold time of its own.
  results->holding = false;
}

void recog_results_reset_seen(recog_results *results) {
  locked guard(results);
  results->seen_low = 0;
  std::memset(results->window, 0, sizeof results->window);
}

void recog_results_mark_seen(recog_results *results, int sync_id) {
  locked guard(results);
  mark_seen_locked(results, sync_id);
}

bool recog_results_seen_up_to(recog_results *results, int sync_id) {
  locked guard(results);
  // An id seen out of order does not count: with the mark at 4 and id 7 seen, 4 gives true and 7
  // false.
  return sync_id <= results->seen_low;
}

int recog_results_file(recog_results *results, isr_result *record) {
  locked guard(results);
  isp_list_node *node = isp_list_first(results->list);
  // Equal ids are passed over, so records with the same id keep their order of arrival. Filing 5
  // into 3, 5, 8 puts it before the 8.
  while (node != nullptr &&
         reinterpret_cast<isr_result *>(isp_list_node_data(results->list, node))->sync_id <= record->sync_id) {
    node = isp_list_next(results->list, node);
  }
  isp_list_node *filed = node != nullptr
                             ? isp_list_insert_before(results->list, node, reinterpret_cast<isp_list_item>(record))
                             : isp_list_push_back(results->list, reinterpret_cast<isp_list_item>(record));
  if (filed == nullptr) {
    // The list took the record or it is freed here; either way the caller must not touch it after
    // this call.
    release_isr_result(record);
    return MSC_ERR_OVERFLOW;
  }
  return MSC_OK;
}

bool recog_results_empty(recog_results *results) {
  locked guard(results);
  return isp_list_empty(results->list);
}

isr_result *recog_results_take(recog_results *results, bool wait_for_gaps, uint32_t now_ms, uint32_t hold_limit_ms) {
  locked guard(results);
  auto *first = reinterpret_cast<isr_result *>(isp_list_peek_front(results->list));
  if (first == nullptr) return nullptr;
  // With seen_low 4 a record with id 5 passes and one with id 7 is held. Id 0, from a reply
  // without a key, is not held.
  if (wait_for_gaps && first->sync_id > results->seen_low + 1) {
    // Ids from seen_low + 1 up to the record's own have not all been seen.
    if (!results->holding) {
      results->holding = true;
      results->held_since = now_ms;
      return nullptr;
    }
    // Unsigned subtraction stays right when the tick counter wraps: held since 0xFFFFFF00 and now
    // 0x100 gives 512 ms.
    if (now_ms - results->held_since <= hold_limit_ms) return nullptr;
    give_up_gap(results, first->sync_id);
  }
  // "every id from 1 up to its own": the record's own id counts as seen once it is filed.
  results->holding = false;
  return reinterpret_cast<isr_result *>(isp_list_pop_front(results->list));
}

int recog_reply_sync_id(mssp_message *reply) {
  const char *digits = nullptr;
  mssp_key_info *key = mssp_get_key_info(reply);
  if (key == nullptr || mssp_get_key_field(key, MSSP_KEY_SYNC, &digits) != 0 || digits == nullptr) return 0;
  // Field 4 holds at most 8 characters: the value fits an int; anything but digits reads as 0.
  int id = 0;
  // Stops at the first character that is no digit: "12a" gives 12 and "a12" gives 0.
  for (const char *p = digits; *p >= '0' && *p <= '9'; ++p) id = id * 10 + (*p - '0');
  return id;
}
