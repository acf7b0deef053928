// Session error and performance records, their arrays, the request parts and the files.
// Threads: see sess_info.h. Locking: error lock, performance lock, never both at once.
#include "speech/engine/sess_info.h"

#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/mssp_message.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Collects what went wrong and how fast things went in synthesis and recognition sessions, and
// carries it across runs until it can be uploaded. init_sess_info builds the store and loads
// records saved earlier; prepare_info_inst then opens a current record of each sort for a session
// kind, and the add and append calls fill it in. pushback_current_info_inst ends the session by
// moving a record worth keeping into an array, from which package_sess_info builds request parts
// and clear_sess_info deletes. fini_sess_info writes the arrays back to the files and frees the
// store. With a null store the session calls return MSC_OK, so callers can run without this
// bookkeeping.
static_assert(offsetof(sess_err_record, ecode) == 628 && offsetof(sess_err_record, edes) == 632 &&
              offsetof(sess_err_record, incomplete) == 1176 && sizeof(sess_err_record) == SESS_ERR_RECORD_SIZE);
// The byte images are written field by field with no padding, yet their buffers and file strides
// use the struct size, so the two must agree. Here six 4-byte numbers from pssb at 596 put
// completed at 620, which leaves no gap. Adding or resizing a field changes the file layout as
// well as these figures.
static_assert(offsetof(sess_perf_record, pssb) == 596 && offsetof(sess_perf_record, completed) == 620 &&
              sizeof(sess_perf_record) == SESS_PERF_RECORD_SIZE);

namespace {

// Holds a lock to the end of the enclosing scope, early returns included. Functions that need both
// locks put the first guard in an inner block, so that it is released before the second is taken.
class lock_guard {
 public:
  explicit lock_guard(ispmutex lock) : lock_(lock) { ispmutex_acquire(lock_, ISP_LOCK_TIMEOUT_MS); }
  ~lock_guard() { ispmutex_release(lock_); }
  lock_guard(const lock_guard &) = delete;
  lock_guard &operator=(const lock_guard &) = delete;

 private:
  ispmutex lock_;
};

// The kind is also the index into current_error and current_perf, so entry points check it before
// touching either array.
bool valid_kind(int kind) { return kind == SESS_KIND_SYNTH || kind == SESS_KIND_RECOG; }

// Copies text into a field, cut to the field (always terminated).
template <size_t N>
void put_text(char (&field)[N], const char *text) {
  // N is deduced from the array itself, so this works on real fields and not on pointers. A null
  // text empties the field.
  isp_strncpy(field, text == nullptr ? "" : text, N - 1);
}

template <size_t N>
void stamp_now(char (&field)[N]) {
  char stamp[ISP_TIME_STAMP_SIZE];
  put_text(field, isp_time_stamp(stamp, sizeof stamp));
}

// Starts a record with incomplete set to 1, so a session that never reports its end is kept as an
// error record even when no error code was recorded.
void reset_error(sess_err_record *record, int kind) {
  *record = sess_err_record{};
  record->kind = kind;
  put_text(record->cver, MSC_CLIENT_VERSION);
  record->incomplete = 1;
}

// The zeroed completed flag is the opposite default to that of an error record: figures of a
// session that never reports its end are discarded by pushback_current_info_inst.
void reset_perf(sess_perf_record *record, int kind) {
  *record = sess_perf_record{};
  record->kind = kind;
  put_text(record->cver, MSC_CLIENT_VERSION);
}

// ---- byte images: fields in order, integers little-endian

struct writer {
  // Neither method checks for space: the caller's buffer must hold a whole record.
  unsigned char *at;
  void text(const char *field, size_t size) {
    std::memcpy(at, field, size);
    at += size;
  }
  void number(int32_t value) {
    // Going through an unsigned value makes the shifts well defined for negative numbers too. For
    // example 10114 is 0x2782 and is stored as 82 27 00 00.
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) *at++ = static_cast<unsigned char>(bits >> (8 * i));
  }
};

struct reader {
  const unsigned char *at;
  void text(char *field, size_t size) {
    std::memcpy(field, at, size);
    field[size - 1] = '\0';  // a record from outside may fill its field to the end
    at += size;
  }
  int32_t number() {
    uint32_t bits = 0;
    // The byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    at += 4;
    return static_cast<int32_t>(bits);
  }
};

// One field order serves both record types and both directions, because writer and reader offer
// the same text method. Changing the order here changes writing and reading together, but makes
// files already on disk unreadable.
template <typename Record, typename Io>
void common_fields(Record *r, Io &io) {
  io.text(r->sid, sizeof r->sid);
  io.text(r->stime, sizeof r->stime);
  io.text(r->ntt, sizeof r->ntt);
  io.text(r->cver, sizeof r->cver);
  io.text(r->sub, sizeof r->sub);
}

bool is_flag(int32_t value) { return value == 0 || value == 1; }

// ---- files

void file_path(char *out, size_t size, const char *folder, const char *name) {
  isp_strcpy(out, size, folder);
  // A path that cannot be built becomes empty, so the open that follows fails and is logged
  // instead of hitting a wrong file.
  if (isp_path_join(out, size, name) == nullptr) out[0] = '\0';
}

void make_folder(const char *folder) {
  // Mode 0 asks only whether the folder exists. The result of creating it is not looked at, since
  // a missing folder shows up when the file is opened.
  if (folder[0] != '\0' && isp_access(folder, 0) != 0) isp_mkdir(folder, 0700);
}

// At most limit bytes: a longer file holds nothing beyond a full array that would be kept.
std::vector<unsigned char> read_at_most(FILE *file, size_t limit) {
  std::vector<unsigned char> bytes(limit);
  // Reading in units of one byte makes fread return the exact byte count, so a short file shrinks
  // the buffer to what was really there.
  bytes.resize(fread(bytes.data(), 1, limit, file));
  return bytes;
}

void load_file(sess_info_store *store, const char *folder, int which) {
  const bool errors = which == SESS_INFO_ERR;
  char path[ISP_MAX_PATH + 1];
  file_path(path, sizeof path, folder, errors ? SESS_ERR_FILE : SESS_PERF_FILE);
  FILE *file = fopen(path, "rb");
  // A missing file is no failure for the caller: the store simply starts without records of that
  // sort, as on a first run.
  if (file == nullptr) {
    if (errors) {
      log_info("init_sess_info| open session error log file %s failed, err = %d", path, errno);
    } else {
      log_info("init_sess_info| open session performance log file %s failed, err = %d", path, errno);
    }
    return;
  }
  const size_t record_size = errors ? SESS_ERR_RECORD_SIZE : SESS_PERF_RECORD_SIZE;
  // The limit is a whole number of records, so a file that is too long is cut on a record boundary
  // and does not trip the remainder check below.
  std::vector<unsigned char> bytes = read_at_most(file, record_size * SESS_INFO_MAX_RECORDS);
  fclose(file);
  if (bytes.size() % record_size != 0) {
    log_info(errors ? "init_sess_info| invalid data in error log file, it will be ignored!"
                    : "init_sess_info| invalid data in performance log file, it will be ignored!");
  }
  // Reached with a ragged length as well: the whole records are still loaded and the leftover
  // bytes at the end are skipped.
  sess_info_load_bytes(store, which, bytes.data(), bytes.size());
}

template <typename Record>
void write_file(const char *folder, const char *name, const char *what, Record **records, int count,
                void (*to_bytes)(const Record *, unsigned char *)) {
  char path[ISP_MAX_PATH + 1];
  file_path(path, sizeof path, folder, name);
  // The records hold the device's session ids and the service's notes: only the owner may read them.
  FILE *file = isp_fopen_private(path, false);
  if (file == nullptr) {
    log_info("fini_sess_info| open session %s log file %s failed, err = %d", what, path, errno);
    return;
  }
  // The struct size equals the record size, as asserted at the top, so this buffer fits the image
  // exactly.
  unsigned char bytes[sizeof(Record)];
  for (int i = 0; i < count; ++i) {
    to_bytes(records[i], bytes);
    // Writing stops at the first failure because records are found again purely by their offset;
    // anything written after a partial record would be read out of step.
    if (fwrite(bytes, sizeof bytes, 1, file) != 1) {
      log_info("init_sess_info| write data in error log file failed, err=%d", errno);
      break;
    }
  }
  fclose(file);
}

// ---- request parts

void set_text(mssp_message *message, mssp_content *part, const char *name, const char *value, int *result) {
  // The result is carried from call to call: once one parameter fails, the later ones do nothing
  // and the first error survives, so callers check once at the end. An empty value is left out of
  // the part and is not an error.
  if (*result != MSC_OK || value[0] == '\0') return;
  *result = mssp_set_param(message, name, value, static_cast<uint32_t>(isp_strlen(value)), part);
}

// Unlike an empty text, a zero is sent, as the text "0".
void set_number(mssp_message *message, mssp_content *part, const char *name, int value, int *result) {
  char text[ISP_ITOA_SIZE];
  set_text(message, part, name, isp_itoa(value, text, sizeof text, 10), result);
}

template <typename Record>
void set_common(mssp_message *message, mssp_content *part, const Record *r, int *result) {
  set_text(message, part, "sid", r->sid, result);
  set_text(message, part, "stime", r->stime, result);
  set_text(message, part, "ntt", r->ntt, result);
  set_text(message, part, "cver", r->cver, result);
  set_text(message, part, "sub", r->sub, result);
}

// Adds one part for each queued error of the kind, holding the error lock throughout so that no
// record is deleted while it is read. A failure returns at once and leaves the parts already added
// in the message. The incomplete flag stays local and is not sent.
int package_errors(sess_info_store *store, int kind, mssp_message *message, int *byte_count) {
  lock_guard guard(store->error_lock);
  for (int i = 0; i < store->error_count; ++i) {
    const sess_err_record *r = store->errors[i];
    if (r->kind != kind) continue;
    mssp_content *part = mssp_new_content(message, "text/log+err", nullptr);
    if (part == nullptr) {
      log_error("package_sess_info| leave, create mssp content failed!");
      return MSC_ERR_NO_BUFFER;
    }
    *byte_count += static_cast<int>(SESS_ERR_RECORD_SIZE);
    int result = MSC_OK;
    set_common(message, part, r, &result);
    set_text(message, part, "efun", r->efun, &result);
    set_number(message, part, "ecode", r->ecode, &result);
    set_text(message, part, "edes", r->edes, &result);
    set_text(message, part, "etime", r->etime, &result);
    if (result != MSC_OK) return result;
  }
  return MSC_OK;
}

int package_perfs(sess_info_store *store, int kind, mssp_message *message, int *byte_count) {
  lock_guard guard(store->perf_lock);
  for (int i = 0; i < store->perf_count; ++i) {
    const sess_perf_record *r = store->perfs[i];
    if (r->kind != kind) continue;
    mssp_content *part = mssp_new_content(message, "text/log+perf", nullptr);
    if (part == nullptr) {
      log_error("package_sess_info| leave, create mssp content failed!");
      return MSC_ERR_NO_BUFFER;
    }
    *byte_count += static_cast<int>(SESS_PERF_RECORD_SIZE);
    int result = MSC_OK;
    set_common(message, part, r, &result);
    set_number(message, part, "pssb", r->pssb, &result);
    set_number(message, part, "psbse", r->psbse, &result);
    const bool recog = kind == SESS_KIND_RECOG;
    // The two kinds measure different things, so recognition sends pfafr and plalr while synthesis
    // sends ptfa and ptla. The unused pair stays in the record and in the file.
    set_number(message, part, recog ? "pfafr" : "ptfa", recog ? r->pfafr : r->ptfa, &result);
    set_number(message, part, recog ? "plalr" : "ptla", recog ? r->plalr : r->ptla, &result);
    if (result != MSC_OK) return result;
  }
  return MSC_OK;
}

// Removes every record of the kind: the last one of the array takes its place.
template <typename Record>
void remove_kind(Record **records, int *count, int kind) {
  // The index stands still after a removal, because the record moved into the gap has not been
  // checked yet. Removing kind A from [A, B, A] deletes the first, moves the last A to the front,
  // deletes that too, moves B there and ends with a count of 1. The order of the records is not
  // kept.
  for (int i = 0; i < *count;) {
    if (records[i]->kind != kind) {
      ++i;
      continue;
    }
    delete records[i];
    records[i] = records[*count - 1];
    records[--*count] = nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------- byte images

void sess_err_to_bytes(const sess_err_record *record, unsigned char *out) {
  writer w{out};
  w.number(record->kind);
  // The cast is needed because common_fields is shared with the reader; the writer itself only
  // copies out of the record.
  common_fields(const_cast<sess_err_record *>(record), w);
  w.text(record->efun, sizeof record->efun);
  w.number(record->ecode);
  w.text(record->edes, sizeof record->edes);
  w.text(record->etime, sizeof record->etime);
  w.number(record->incomplete);
}

void sess_perf_to_bytes(const sess_perf_record *record, unsigned char *out) {
  writer w{out};
  w.number(record->kind);
  common_fields(const_cast<sess_perf_record *>(record), w);
  // This order must match the list in sess_perf_from_bytes, as nothing in the image names a field.
  for (int32_t value :
       {record->pssb, record->psbse, record->pfafr, record->plalr, record->ptfa, record->ptla, record->completed}) {
    w.number(value);
  }
}

// Fills the record even when it returns false, so the caller must discard a refused one.
bool sess_err_from_bytes(const unsigned char *bytes, sess_err_record *record) {
  reader r{bytes};
  record->kind = r.number();
  common_fields(record, r);
  r.text(record->efun, sizeof record->efun);
  record->ecode = r.number();
  r.text(record->edes, sizeof record->edes);
  record->edes[SESS_EDES_LIMIT] = '\0';  // notes never pass 255 characters
  r.text(record->etime, sizeof record->etime);
  record->incomplete = r.number();
  // Packaging and clearing pick records by kind, so one with an unknown kind would never be sent
  // or removed and would hold its place in the array for good.
  return valid_kind(record->kind) && is_flag(record->incomplete);
}

bool sess_perf_from_bytes(const unsigned char *bytes, sess_perf_record *record) {
  reader r{bytes};
  record->kind = r.number();
  common_fields(record, r);
  for (int32_t *value : {&record->pssb, &record->psbse, &record->pfafr, &record->plalr, &record->ptfa, &record->ptla,
                         &record->completed}) {
    *value = r.number();
  }
  return valid_kind(record->kind) && is_flag(record->completed);
}

// Appends the valid records to the array and returns how many it took. It takes neither lock, so
// the store must not yet be in use by other threads; init_sess_info calls it before handing the
// store out.
int sess_info_load_bytes(sess_info_store *store, int which, const unsigned char *bytes, size_t length) {
  if (store == nullptr || bytes == nullptr) return 0;
  const bool errors = which == SESS_INFO_ERR;
  const size_t record_size = errors ? SESS_ERR_RECORD_SIZE : SESS_PERF_RECORD_SIZE;
  int taken = 0;
  // Steps by whole records only: with two and a half records in the buffer, the loop runs twice
  // and the half is left alone. A full array or failed allocation ends the loop, while an invalid
  // record is merely skipped.
  for (size_t at = 0; at + record_size <= length; at += record_size) {
    if (errors) {
      if (store->error_count >= SESS_INFO_MAX_RECORDS) break;
      auto *record = new (std::nothrow) sess_err_record{};
      if (record == nullptr) break;
      if (!sess_err_from_bytes(bytes + at, record)) {
        delete record;
        continue;
      }
      store->errors[store->error_count++] = record;
    } else {
      if (store->perf_count >= SESS_INFO_MAX_RECORDS) break;
      auto *record = new (std::nothrow) sess_perf_record{};
      if (record == nullptr) break;
      if (!sess_perf_from_bytes(bytes + at, record)) {
        delete record;
        continue;
      }
      store->perfs[store->perf_count++] = record;
    }
    ++taken;
  }
  return taken;
}

// ---------------------------------------------------------------- store

sess_info_store *new_sess_info_store() {
  // The store starts zeroed, so if a lock cannot be created, the release below finds no records to
  // delete.
  auto *store = new (std::nothrow) sess_info_store{};
  if (store == nullptr) return nullptr;
  store->error_lock = ispmutex_create();
  store->perf_lock = ispmutex_create();
  if (store->error_lock == nullptr || store->perf_lock == nullptr) {
    release_sess_info_store(store);
    return nullptr;
  }
  return store;
}

// Frees the queued records and the current ones alike. No lock is taken, and the locks themselves
// are destroyed, so every other user of the store must have finished.
void release_sess_info_store(sess_info_store *store) {
  if (store == nullptr) return;
  for (int i = 0; i < store->error_count; ++i) delete store->errors[i];
  for (int i = 0; i < store->perf_count; ++i) delete store->perfs[i];
  for (int kind = 0; kind < 2; ++kind) {
    delete store->current_error[kind];
    delete store->current_perf[kind];
  }
  ispmutex_destroy(store->error_lock);
  ispmutex_destroy(store->perf_lock);
  delete store;
}

int init_sess_info(sess_info_store **slot, const char *folder) {
  if (slot == nullptr) return MSC_ERR_INVALID_HANDLE;
  // A second call keeps the existing store and does not read the files again. The slot itself is
  // not locked, so first calls must not overlap.
  if (*slot != nullptr) return MSC_OK;
  sess_info_store *store = new_sess_info_store();
  if (store == nullptr) {
    log_error(
        "new_recognizer| leave, malloc memory for session info manager instance failed, the memory must be exhausted!");
    return MSC_ERR_NO_BUFFER;
  }
  if (folder != nullptr) {
    make_folder(folder);
    load_file(store, folder, SESS_INFO_ERR);
    load_file(store, folder, SESS_INFO_PERF);
  }
  log_info("init_sess_info| got total %d error info and %d performance info to upload.", store->error_count,
           store->perf_count);
  *slot = store;
  return MSC_OK;
}

// Saves only what was pushed back; a current record still being filled is freed unsaved. The store
// is freed and MSC_OK returned even if a file could not be written. The caller's own pointer is
// not cleared and must not be used afterwards.
int fini_sess_info(sess_info_store *store, const char *folder) {
  if (store == nullptr) return MSC_OK;
  if (folder != nullptr) {
    make_folder(folder);
    write_file(folder, SESS_ERR_FILE, "error", store->errors, store->error_count, sess_err_to_bytes);
    write_file(folder, SESS_PERF_FILE, "performance", store->perfs, store->perf_count, sess_perf_to_bytes);
  }
  release_sess_info_store(store);
  return MSC_OK;
}

int prepare_info_inst(sess_info_store *store, int kind) {
  if (store == nullptr) return MSC_OK;
  if (!valid_kind(kind)) return MSC_ERR_INVALID_ARG;
  {
    lock_guard guard(store->error_lock);
    // A reference to the slot, so assigning the new record stores it in the store directly.
    sess_err_record *&error = store->current_error[kind];
    if (error == nullptr) {
      error = new (std::nothrow) sess_err_record;
      if (error == nullptr) {
        log_error(
            "prepare_info_inst| leave, malloc memory for session error instance failed, the memory must be exhausted!");
        return MSC_ERR_NO_BUFFER;
      }
      reset_error(error, kind);
      stamp_now(error->stime);
    } else if (error->ecode == 0) {
      stamp_now(error->stime);
    }
  }
  lock_guard guard(store->perf_lock);
  sess_perf_record *&perf = store->current_perf[kind];
  if (perf == nullptr) {
    perf = new (std::nothrow) sess_perf_record;
    if (perf == nullptr) {
      log_error(
          "prepare_info_inst| leave, malloc memory for session performance instance failed, the memory must be "
          "exhausted!");
      return MSC_ERR_NO_BUFFER;
    }
    reset_perf(perf, kind);
  }
  // Stamped on every call, for new and reused records. A reused record that was not pushed back
  // still keeps its other figures.
  stamp_now(perf->stime);
  return MSC_OK;
}

// Writes one text into the current record, so prepare_info_inst must have run since the last
// record was queued. An item the record type does not take is ignored and still returns MSC_OK.
int add_info_item_str(sess_info_store *store, int kind, int which, int item, const char *text) {
  if (store == nullptr) return MSC_OK;
  if (!valid_kind(kind)) return MSC_ERR_INVALID_ARG;
  if (which == SESS_INFO_ERR) {
    lock_guard guard(store->error_lock);
    sess_err_record *r = store->current_error[kind];
    if (r == nullptr) {
      log_error("add_info_item_str| leave, current error info instance does not exist.");
      return MSC_ERR_INVALID_HANDLE;
    }
    if (item == SESS_ITEM_SID) put_text(r->sid, text);
    if (item == SESS_ITEM_STIME) put_text(r->stime, text);
    if (item == SESS_ITEM_SUB) put_text(r->sub, text);
    // Cut at the note limit rather than the field size, to keep the bound that append_info_descr
    // counts with. This replaces any notes gathered so far.
    if (item == SESS_ITEM_EDES) isp_strncpy(r->edes, text == nullptr ? "" : text, SESS_EDES_LIMIT);
    return MSC_OK;
  }
  lock_guard guard(store->perf_lock);
  sess_perf_record *r = store->current_perf[kind];
  if (r == nullptr) {
    log_error("add_info_item_str| leave, current performance info instance does not exist.");
    return MSC_ERR_INVALID_HANDLE;
  }
  if (item == SESS_ITEM_SID) put_text(r->sid, text);
  if (item == SESS_ITEM_SUB) put_text(r->sub, text);
  return MSC_OK;
}

int add_info_item_int(sess_info_store *store, int kind, int which, int item, int value) {
  if (store == nullptr) return MSC_OK;
  if (!valid_kind(kind)) return MSC_ERR_INVALID_ARG;
  if (which == SESS_INFO_ERR) {
    lock_guard guard(store->error_lock);
    sess_err_record *r = store->current_error[kind];
    if (r == nullptr) {
      log_error("add_info_item_int| leave, current error info instance does not exist.");
      return MSC_ERR_INVALID_HANDLE;
    }
    // The same item has opposite senses in the two records: here 1 means the session did not
    // finish, in the performance record 1 means it did. A finished session therefore passes 0 here
    // and 1 there. Other values are stored as given, but sess_err_from_bytes refuses a record that
    // carries one.
    if (item == SESS_ITEM_COMPLETION) r->incomplete = value;
    return MSC_OK;
  }
  lock_guard guard(store->perf_lock);
  sess_perf_record *r = store->current_perf[kind];
  if (r == nullptr) {
    log_error("add_info_item_int| leave, current performance info instance does not exist.");
    return MSC_ERR_INVALID_HANDLE;
  }
  switch (item) {
    case SESS_ITEM_PSSB:
      r->pssb = value;
      break;
    case SESS_ITEM_PSBSE:
      r->psbse = value;
      break;
    case SESS_ITEM_PFAFR:
      r->pfafr = value;
      break;
    case SESS_ITEM_PLALR:
      r->plalr = value;
      break;
    case SESS_ITEM_PTFA:
      r->ptfa = value;
      break;
    case SESS_ITEM_PTLA:
      r->ptla = value;
      break;
    case SESS_ITEM_COMPLETION:
      r->completed = value;
      break;
    default:
      break;
  }
  return MSC_OK;
}

int add_err_info(sess_info_store *store, int kind, const char *operation, int code) {
  if (store == nullptr) return MSC_OK;
  if (!valid_kind(kind)) return MSC_ERR_INVALID_ARG;
  lock_guard guard(store->error_lock);
  sess_err_record *r = store->current_error[kind];
  if (r == nullptr) {
    log_error("add_err_info| leave, current error info instance does not exist.");
    return MSC_ERR_INVALID_HANDLE;
  }
  // If 10114 is reported and then 10110, the record keeps 10114 with its operation and time. A
  // code of 0 does not close the record, so a later real error still overwrites it.
  if (r->ecode != 0) return MSC_OK;  // the first failure of a session is the one kept
  put_text(r->efun, operation);
  r->ecode = code;
  stamp_now(r->etime);
  return MSC_OK;
}

int append_info_descr(sess_info_store *store, int kind, const char *format, ...) {
  if (store == nullptr) return MSC_OK;
  if (!valid_kind(kind) || format == nullptr) return MSC_ERR_INVALID_ARG;
  // Formatted before the lock is taken, so other threads do not wait for it. vsnprintf cuts a
  // longer note to the limit and terminates it.
  char note[SESS_EDES_LIMIT + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(note, sizeof note, format, args);
  va_end(args);
  lock_guard guard(store->error_lock);
  sess_err_record *r = store->current_error[kind];
  if (r == nullptr) {
    log_error("add_err_info| leave, current error info instance does not exist.");
    return MSC_ERR_INVALID_HANDLE;
  }
  const size_t used = isp_strlen(r->edes);
  const size_t room = used < SESS_EDES_LIMIT ? SESS_EDES_LIMIT - used : 0;
  const size_t length = isp_strlen(note);
  // Strictly more room than the note's length is required. With a limit of 255 and 250 characters
  // used, room is 5: a note of 4 is added and one of 5 is not.
  if (room <= length) return MSC_OK;  // a note that does not fit whole is dropped
  isp_strncat(r->edes, note, length);
  // The line break is added only if a character stays free after it. In the same case a note of 3
  // gets one and ends at 254, while a note of 4 goes in without.
  if (room - length > 1) isp_strncat(r->edes, "\n", 1);
  return MSC_OK;
}

// Ends the current record of one sort: it is queued, reset for reuse or dropped. A session needs
// one call for errors and one for performance.
int pushback_current_info_inst(sess_info_store *store, int kind, int which, const char *net_type_name) {
  if (store == nullptr) return MSC_OK;
  if (!valid_kind(kind)) return MSC_ERR_INVALID_ARG;
  // A local copy, because lower-casing works in place and must not touch the caller's string. A
  // null name gives an empty text, which is later left out of the request.
  char ntt[sizeof sess_err_record{}.ntt];
  put_text(ntt, net_type_name);
  isp_strlwr(ntt);
  if (which == SESS_INFO_ERR) {
    lock_guard guard(store->error_lock);
    sess_err_record *&r = store->current_error[kind];
    if (r == nullptr) return MSC_OK;
    put_text(r->ntt, ntt);
    // Nothing to report: no error code and the session finished. The record stays in its slot,
    // cleared, and prepare_info_inst gives it a new start time.
    if (r->ecode == 0 && r->incomplete != 1) {
      reset_error(r, kind);
    } else if (store->error_count < SESS_INFO_MAX_RECORDS) {
      store->errors[store->error_count++] = r;
      // The array owns the record now. Emptying the slot keeps release_sess_info_store from
      // deleting it twice and makes the next prepare_info_inst allocate a new one.
      r = nullptr;
    } else {
      log_warning("pushback_current_info_inst| leave, the error array has reached its maximum size!");
      // When the array is full the newest record is given up and the older ones stay, until
      // clear_sess_info makes room.
      delete r;
      r = nullptr;
    }
    return MSC_OK;
  }
  lock_guard guard(store->perf_lock);
  sess_perf_record *&r = store->current_perf[kind];
  if (r == nullptr) return MSC_OK;
  put_text(r->ntt, ntt);
  // Figures of an unfinished session are thrown away, errors or not; only a completed session is
  // queued.
  if (r->completed != 1) {
    reset_perf(r, kind);
  } else if (store->perf_count < SESS_INFO_MAX_RECORDS) {
    store->perfs[store->perf_count++] = r;
    r = nullptr;
  } else {
    log_warning("pushback_current_info_inst| leave, the performance array has reached its maximum size!");
    delete r;
    r = nullptr;
  }
  return MSC_OK;
}

int package_sess_info(sess_info_store *store, int kind, mssp_message *message, int *byte_count) {
  // Zeroed before any check, so the caller reads 0 even when there is no store.
  if (byte_count != nullptr) *byte_count = 0;
  if (store == nullptr) return MSC_OK;
  if (message == nullptr || byte_count == nullptr) return MSC_ERR_INVALID_HANDLE;
  // The two steps take their locks one after the other. The records stay in the arrays, so they
  // can be packaged again until clear_sess_info removes them.
  int result = package_errors(store, kind, message, byte_count);
  if (result == MSC_OK) result = package_perfs(store, kind, message, byte_count);
  return result;
}

// Deletes the queued records of one kind and leaves the other kind and the current records alone.
// Since packaging leaves the arrays untouched, this is what prevents the same records from being
// sent twice.
int clear_sess_info(sess_info_store *store, int kind) {
  if (store == nullptr) return MSC_OK;
  {
    lock_guard guard(store->error_lock);
    remove_kind(store->errors, &store->error_count, kind);
  }
  lock_guard guard(store->perf_lock);
  remove_kind(store->perfs, &store->perf_count, kind);
  return MSC_OK;
}
