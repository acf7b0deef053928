// Session error and performance records: per kind (0 synthesizer, 1 recognizer) a current error
// record and a current performance record, stored arrays of finished records (256 each) that
// travel as "text/log+err" and "text/log+perf" parts of the next session-begin request, and the
// files "msc_sess_err.log" and "msc_sess_perf.log" that keep undelivered records across a
// restart (exact byte images, back to back, integers little-endian).
// Threads: sessions' workers and the caller's thread set items concurrently.
// Locking: the error lock guards every error record and the error array, the performance lock
// the performance ones; no operation holds both.
#pragma once

#include "speech/engine/isp_platform.h"

#include <cstddef>
#include <cstdint>

struct mssp_message;

constexpr int SESS_INFO_MAX_RECORDS = 256;
constexpr size_t SESS_ERR_RECORD_SIZE = 1180;
constexpr size_t SESS_PERF_RECORD_SIZE = 624;
constexpr size_t SESS_EDES_LIMIT = 255;  // characters of notes in one error record
constexpr const char *SESS_ERR_FILE = "msc_sess_err.log";
constexpr const char *SESS_PERF_FILE = "msc_sess_perf.log";

enum sess_info_kind { SESS_KIND_SYNTH = 0, SESS_KIND_RECOG = 1 };
enum sess_info_which { SESS_INFO_ERR = 0, SESS_INFO_PERF = 1 };
enum sess_info_item {
  SESS_ITEM_SID = 0,
  SESS_ITEM_STIME = 1,
  SESS_ITEM_SUB = 4,
  SESS_ITEM_EDES = 7,
  SESS_ITEM_PSSB = 9,
  SESS_ITEM_PSBSE = 10,
  SESS_ITEM_PFAFR = 11,
  SESS_ITEM_PLALR = 12,
  SESS_ITEM_PTFA = 13,
  SESS_ITEM_PTLA = 14,
  SESS_ITEM_COMPLETION = 15
};

// In memory in the order of the file's byte image (the file is written field by field).
struct sess_err_record {
  int32_t kind;
  char sid[256];
  char stime[32];
  char ntt[16];
  char cver[32];
  char sub[256];
  char efun[32];
  int32_t ecode;
  char edes[512];
  char etime[32];
  int32_t incomplete;  // 1 while the session has not completed
};

struct sess_perf_record {
  int32_t kind;
  char sid[256];
  char stime[32];
  char ntt[16];
  char cver[32];
  char sub[256];
  int32_t pssb;
  int32_t psbse;
  int32_t pfafr;
  int32_t plalr;
  int32_t ptfa;
  int32_t ptla;
  int32_t completed;  // 1 once the session has completed
};

struct sess_info_store {
  sess_err_record *errors[SESS_INFO_MAX_RECORDS];
  int error_count;
  sess_err_record *current_error[2];  // by kind
  ispmutex error_lock;
  sess_perf_record *perfs[SESS_INFO_MAX_RECORDS];
  int perf_count;
  sess_perf_record *current_perf[2];
  ispmutex perf_lock;
};

// Makes the store in *slot when it is empty and loads both files from folder (the per-app
// folder, made 0700 when missing). 0 or 10117.
int init_sess_info(sess_info_store **slot, const char *folder);
// Writes both files into folder and frees the store.
int fini_sess_info(sess_info_store *store, const char *folder);
int prepare_info_inst(sess_info_store *store, int kind);
int add_info_item_str(sess_info_store *store, int kind, int which, int item, const char *text);
int add_info_item_int(sess_info_store *store, int kind, int which, int item, int value);
int add_err_info(sess_info_store *store, int kind, const char *operation, int code);
int append_info_descr(sess_info_store *store, int kind, const char *format, ...) __attribute__((format(printf, 3, 4)));
int pushback_current_info_inst(sess_info_store *store, int kind, int which, const char *net_type_name);
int package_sess_info(sess_info_store *store, int kind, mssp_message *message, int *byte_count);
int clear_sess_info(sess_info_store *store, int kind);

// The byte images of the files: one record to or from exactly its size in bytes. Reading
// terminates every text field and refuses (false) a kind other than 0 or 1 or a completion
// flag other than 0 or 1.
void sess_err_to_bytes(const sess_err_record *record, unsigned char *out);
void sess_perf_to_bytes(const sess_perf_record *record, unsigned char *out);
bool sess_err_from_bytes(const unsigned char *bytes, sess_err_record *record);
bool sess_perf_from_bytes(const unsigned char *bytes, sess_perf_record *record);
// Loads records of one sort from a file's bytes into the store's array (up to 256); a damaged
// record is skipped, a short tail ignored. The number of records taken.
int sess_info_load_bytes(sess_info_store *store, int which, const unsigned char *bytes, size_t length);
sess_info_store *new_sess_info_store();  // empty, with its locks; null without memory
void release_sess_info_store(sess_info_store *store);
