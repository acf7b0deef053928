// Recognition results: a result record parsed from a "grs" or "auw" reply, the list that files
// the records in sync-id order, and the set of sync ids seen in replies that decides whether the
// first record may be handed out yet.
// Threads: the session's send/receive thread files; the caller's polling thread takes.
// Locking: every operation on a recog_results takes its own mutex.
#pragma once

#include "speech/engine/isp_platform.h"
#include "speech/engine/mssp_message.h"

#include <cstdint>

struct isr_result {
  int sync_id;  // from the reply's key record, 0 when absent
  int status;   // the reply's "rss", 5 when "rcs" is 1
  char *text;   // the "binary/recresult" part with two NULs after it; null when none
  uint32_t text_length;
};

void release_isr_result(isr_result *record);

// The sync id in field 4 of a reply's key record; 0 when absent or not a number.
int recog_reply_sync_id(mssp_message *reply);

// Parses the result of one reply. *record is null when the reply carries none ("rss" absent, no
// result part and not complete). completion_status (may be null) gets an integer "rcs".
// 0, or 10117 without memory.
int recog_parse_isr_rslt(mssp_message *reply, int *completion_status, isr_result **record);

// Sync ids are tracked from 0 upward: all ids up to a low mark are seen, and a window of the
// next 256 above it holds single ids seen out of order. An id beyond the window is not recorded
// (no reply can write outside it); such a record waits for the gap below it like any other.
constexpr int RECOG_SEEN_WINDOW = 256;
constexpr int RECOG_RESULT_CAPACITY = 256;

struct recog_results;

recog_results *new_recog_results();  // null without memory
void release_recog_results(recog_results *results);
void recog_results_clear(recog_results *results);  // frees every filed record; the seen set stays
void recog_results_reset_seen(recog_results *results);
void recog_results_mark_seen(recog_results *results, int sync_id);
bool recog_results_seen_up_to(recog_results *results, int sync_id);  // every id from 1 to sync_id
// Files the record before the first one with a greater sync id. 0, or 10113 when the list is full
// (the record is then freed).
int recog_results_file(recog_results *results, isr_result *record);
bool recog_results_empty(recog_results *results);
// Takes the first record when it may be handed out: at once with wait_for_gaps false (net type
// 0), else when every id below it has been seen, or when it has waited longer than hold_limit_ms
// for a lost reply (the gap is then given up). Null when none may be handed out.
isr_result *recog_results_take(recog_results *results, bool wait_for_gaps, uint32_t now_ms, uint32_t hold_limit_ms);
