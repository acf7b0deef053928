// Configuration records, their reading from ini stores and parameter strings, and the process
// configuration manager.
// Threads: the caller's thread builds records. Locking: g_manager_mutex (static) serialises
// conf_init and conf_fini; the second store pointer is only changed under it.
#include "speech/engine/msc_conf.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_net_type.h"
#include "speech/engine/msc_wire.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <pthread.h>

namespace {

// Initialised statically, so conf_init, conf_fini and conf_set_second_store can lock it without
// any set-up call having run first.
pthread_mutex_t g_manager_mutex = PTHREAD_MUTEX_INITIALIZER;
// Atomic because conf_file_store reads it without taking the mutex; writes happen only under the
// mutex.
std::atomic<bool> g_manager_ready{false};
// Owned here. The store it points to is deleted when another one replaces it or when conf_fini
// runs, so a pointer got from conf_second_store is borrowed.
conf_mgr *g_second_store = nullptr;

// The names a parameter string may choose for audio_coding. The longest has 9 characters, so each
// fits the 16 bytes of MSC_CODING_SIZE; keep that true when adding one.
constexpr const char *k_audio_codings[] = {"raw",       "amr",   "amr-fx",   "amr-wb",
                                           "amr-wb-fx", "speex", "speex-wb", "feature"};

// Matches the whole name against the table, so a prefix such as "spee" is refused.
bool is_supported_coding(const char *value) {
  for (const char *coding : k_audio_codings) {
    if (isp_stricmp(coding, value) == 0) return true;
  }
  return false;
}

// For stores made with new only: it closes and then deletes. The shared instance from
// conf_mgr_instance goes through conf_mgr_release instead. Null is accepted, which lets callers
// pass an unset second store.
void release_store(conf_mgr *store) {
  if (store == nullptr) return;
  conf_mgr_close(store, 0);
  delete store;
}

// ---- reading from a store

struct reader {
  // The pointers in a reader are borrowed for the length of one read_ function; nothing here frees
  // them.
  conf_mgr *store;
  const char *section;
  const char *function;
  int level;  // LOG_LEVEL_VERBOSE for "local" keys, LOG_LEVEL_WARNING for a kind's keys
};

// The value in "kept" is what the field holds at that moment. The message calls it the default,
// but it may come from an earlier read or parse of the same record.
void report(const reader &r, const char *key, const char *kept) {
  char line[LOG_LINE_SIZE];
  snprintf(line, sizeof line, "%s| read %s from config file failed, use default value %s.", r.function, key, kept);
  if (r.level == LOG_LEVEL_WARNING) {
    // The finished line goes through "%s", so a percent sign inside a configured text is not taken
    // as a format directive.
    log_warning("%s", line);
  } else {
    log_verbose("%s", line);
  }
}

// Both bounds belong to the accepted range check done by conf_mgr_get_int. A failed read is not
// passed on to the caller: it is only reported, and the next key is tried.
void read_int(const reader &r, const char *key, int *field, int min, int max) {
  if (conf_mgr_get_int(r.store, r.section, key, field, min, max) == MSC_OK) return;
  char kept[ISP_ITOA_SIZE];
  report(r, key, isp_itoa(*field, kept, sizeof kept, 10));
}

void read_flag(const reader &r, const char *key, int *field) {
  if (conf_mgr_get_bool(r.store, r.section, key, field) == MSC_OK) return;
  char kept[ISP_ITOA_SIZE];
  report(r, key, isp_itoa(*field, kept, sizeof kept, 10));
}

// Texts are read with the field's size: a longer value is not read at all, one just as long is cut.
void read_text(const reader &r, const char *key, char *field, size_t size) {
  size_t length = size;
  if (conf_mgr_get_string(r.store, r.section, key, field, &length, nullptr) == MSC_OK) return;
  report(r, key, field);
}

// Pointers to the audio fields of one record. recog_conf and verify_conf have the same fields but
// no shared base, so this view lets one set of functions read, parse and derive for both. It must
// not outlive the record.
struct audio_fields {
  int *max_audio_size;
  int *coding_chunk_size;
  char *audio_coding;
  int *coding_level;
  int *coded_buffer_size;
  int *block_count;
};

// Reads the inputs only. coded_buffer_size and block_count still hold their earlier values
// afterwards; parse_recog_conf or parse_verify_conf brings them up to date through derive_audio.
void read_audio_keys(const reader &r, const audio_fields &f) {
  read_int(r, "max_audio_size", f.max_audio_size, 0, 1048576);
  // The upper limit is the max_audio_size just read, so that key has to come first. With
  // max_audio_size 65536 in the file, a chunk of 65536 is accepted and 65537 is refused.
  read_int(r, "coding_chunk_size", f.coding_chunk_size, 0, *f.max_audio_size);
  read_text(r, "audio_coding", f.audio_coding, MSC_CODING_SIZE);
  read_int(r, "coding_level", f.coding_level, -1, 10);
}

// ---- parsing a parameter list

// Walks the list in order; handle() returns 1 when it consumed the item, 0 when it does not
// know the name, or an error code (> 1) that stops the walk.
template <typename Handler>
int consume(msc_param_list *params, Handler handle) {
  // A list without a single known name also ends with MSC_OK: unknown items are no error.
  int result = MSC_OK;
  for (int i = 0; params != nullptr && i < params->count; ++i) {
    // Empty slots are skipped, as a handler dereferences the item it gets.
    msc_param_item *item = params->items[i];
    if (item == nullptr) continue;
    int outcome = handle(item);
    if (outcome == 1) {
      msc_param_item_release(item);
      // The slot is cleared at once because the item is already released; a stale pointer here
      // would be met again by msc_params_compact or by the next parser. Removal waits until after
      // the loop so that the indexes stay valid.
      params->items[i] = nullptr;
    } else if (outcome != 0) {
      // The item that failed stays in the list, and so do those after it. Items applied earlier
      // are not rolled back: their values remain in the record.
      result = outcome;
      break;
    }
  }
  // Runs after an error too, so the list has no gaps left by the items consumed before it.
  msc_params_compact(params);
  return result;
}

bool named(const msc_param_item *item, const char *name) { return isp_stricmp(item->name, name) == 0; }

// Restarts the log with one setting changed and the rest as they are now. Either argument may be
// null, meaning keep the current one. A parameter string with both "log" and "lvl" therefore
// restarts it twice.
void reopen_log(const char *file, const int *level) {
  log_settings settings;
  log_current_settings(&settings);
  // A file name that does not fit leaves the running log untouched, and the parameter still counts
  // as consumed.
  if (file != nullptr && isp_strcpy(settings.file, sizeof settings.file, file) != MSC_OK) return;
  if (level != nullptr) settings.level = *level;
  log_start(&settings);
}

// Returns in the terms of consume: 1 for taken, or an error code that stops the walk. On error the
// field keeps its old text.
int take_text(char *field, size_t size, const char *value, const char *too_long) {
  // A length equal to the size is refused because the terminating zero needs a byte: a 256-byte
  // field takes 255 characters and rejects 256.
  if (isp_strlen(value) >= size) {
    log_error("%s", too_long);
    return MSC_ERR_INVALID_VALUE;
  }
  isp_strcpy(field, size, value);
  return 1;
}

// The host goes into the net type table, not into the record, so it is not private to the instance
// being configured.
void take_proxy(common_conf *record, const char *value) {
  char address[MSC_IPV4_TEXT_SIZE];
  // When the lookup fails the name is handed on as given instead of being dropped.
  net_type_set_custom_host(msp_dns(value, address) == 0 ? address : value);
  // Only the standard type is switched to custom; a type chosen by an earlier "net_type" stays. A
  // "net_type" later in the list sets the id again, so the order of the parameters matters.
  if (record->net_type_id == MSC_NET_TYPE_STANDARD) record->net_type_id = MSC_NET_TYPE_CUSTOM;
}

// Applies one parameter to the common fields and answers as consume expects: 1 taken, 0 unknown,
// otherwise an error code. A number out of range is dropped but still counts as taken, so it does
// not remain in the list.
int take_common(common_conf *record, const msc_param_item *item) {
  const char *value = item->value;
  if (named(item, "server_url")) {
    return take_text(record->server_url, sizeof record->server_url, value,
                     "parse_common_conf| leave.the server url is too long to copy!");
  }
  if (named(item, "usr")) {
    return take_text(record->usr, sizeof record->usr, value,
                     "parse_common_conf| leave.the user name is too long to copy!");
  }
  if (named(item, "appid")) {
    int taken = take_text(record->appid, sizeof record->appid, value,
                          "parse_common_conf| leave.the appid is too long to copy!");
    // Stops before the key and the digest are touched, so all three keep describing the same
    // appid.
    if (taken != 1) return taken;
    mssp_set_key_field(record->key, MSSP_KEY_APPID, value);
    md5_hex_string(value, isp_strlen(value), record->appid_digest);
    return 1;
  }
  if (named(item, "pwd")) {
    // Only the digest is stored, so the length of the password is not limited by a field size.
    md5_hex_string(value, isp_strlen(value), record->pwd_digest);
    return 1;
  }
  if (named(item, "timeout")) {
    record->timeout = isp_atoi(value);
  } else if (named(item, "search_best_url")) {
    record->search_best_url = msc_param_is_on(value);
  } else if (named(item, "upload_info")) {
    record->upload_info = msc_param_is_on(value);
  } else if (named(item, "coding_libs")) {
    return take_text(record->coding_libs, sizeof record->coding_libs, value,
                     "parse_common_conf| leave.the coding libs are too long to copy!");
  } else if (named(item, "http_port")) {
    int port = isp_atoi(value);
    // The bounds leave the former port in place for 0, for 65536 and for negative numbers.
    if (port >= 1 && port <= 65535) record->http_port = port;
  } else if (named(item, "svc_mode")) {
    int mode = isp_atoi(value);
    if (mode >= 0 && mode <= 2) record->svc_mode = mode;
  } else if (named(item, "net_type") || named(item, "wap_proxy")) {
    // Copies at most 16 of the 17 bytes. The last one stays the zero that init_common_conf put
    // there, so the name is terminated even when it is cut.
    isp_strncpy(record->net_type_name, value, sizeof record->net_type_name - 1);
    // Looked up from the stored name, not from the parameter, so that name and id agree after a
    // cut.
    record->net_type_id = net_type_from_name(record->net_type_name);
  } else if (named(item, "proxy_ip")) {
    take_proxy(record, value);
  } else if (named(item, "proxy_port")) {
    net_type_set_custom_port(isp_atoi(value));
  } else if (named(item, "auth")) {
    // One-way: "auth" can ask for a login, but switching it off does not withdraw a request made
    // earlier.
    if (msc_param_is_on(value)) record->login_wanted = 1;
  } else if (named(item, "log")) {
    reopen_log(value, nullptr);
  } else if (named(item, "lvl")) {
    int level = isp_atoi(value);
    reopen_log(nullptr, &level);
  } else {
    return 0;
  }
  return 1;
}

// A number parameter taken only inside [min, max]; else the field keeps its value (logged).
bool take_ranged(int *field, const char *value, int min, int max) {
  int number = isp_atoi(value);
  if (number < min || number > max) return false;
  *field = number;
  return true;
}

// A refused value is logged and the field keeps what it had, yet the result is 1: bad audio
// settings never fail the parse and are not left over for the service. Call derive_audio once the
// list is done.
int take_audio(const audio_fields &f, const msc_param_item *item, const char *function) {
  if (named(item, "max_audio_size")) {
    if (!take_ranged(f.max_audio_size, item->value, 1, 1048576)) {
      log_warning("%s| the value of max_audio_size is not reasonable, value %d will be used.", function,
                  *f.max_audio_size);
    }
  } else if (named(item, "coding_chunk_size")) {
    if (!take_ranged(f.coding_chunk_size, item->value, 1, 1048575)) {
      log_warning("%s| the value of coding_chunk_size is not reasonable, value %d will be used.", function,
                  *f.coding_chunk_size);
    }
  } else if (named(item, "audio_coding")) {
    if (is_supported_coding(item->value)) {
      isp_strcpy(f.audio_coding, MSC_CODING_SIZE, item->value);
    } else {
      log_warning("%s| the value of audio_coding is not supported, value %s will be used.", function, f.audio_coding);
    }
  } else if (named(item, "coding_level")) {
    if (!take_ranged(f.coding_level, item->value, -1, 10)) {
      log_warning("%s| the value of coding_level is not reasonable, value %d will be used.", function, *f.coding_level);
    }
  } else {
    return 0;
  }
  return 1;
}

// Must run after every change to max_audio_size or coding_chunk_size. For 262144 and 5120 it gives
// 262144 / 5 + 256 = 52684 bytes and 262144 / 5120 + 1 = 52 blocks; the added block covers the
// remainder of the division.
void derive_audio(const audio_fields &f) {
  *f.coded_buffer_size = *f.max_audio_size / 5 + 256;
  // A chunk size of 0 can come from the file (its range starts at 0): count one block then.
  *f.block_count = *f.coding_chunk_size > 0 ? *f.max_audio_size / *f.coding_chunk_size + 1 : 1;
}

audio_fields recog_audio(recog_conf *r) {
  return {&r->max_audio_size, &r->coding_chunk_size, r->audio_coding,
          &r->coding_level,   &r->coded_buffer_size, &r->block_count};
}

audio_fields verify_audio(verify_conf *r) {
  return {&r->max_audio_size, &r->coding_chunk_size, r->audio_coding,
          &r->coding_level,   &r->coded_buffer_size, &r->block_count};
}

// The common pass comes before the pass for the kind's own names, which then sees only what is
// left. An error here ends the caller's parse, so none of the kind's parameters are applied.
int parse_common_first(common_conf *record, msc_param_list *params, const char *function) {
  int result = parse_common_conf(record, params);
  if (result != MSC_OK) log_error("%s| leave, parse common config failed, code is %d.", function, result);
  return result;
}

}  // namespace

// ---------------------------------------------------------------- manager

int conf_init() {
  if (pthread_mutex_lock(&g_manager_mutex) != 0) return -1;
  // There is no count of users: further calls succeed without effect, and a single conf_fini shuts
  // everything down however often conf_init was called.
  if (g_manager_ready) {
    // Unlocked before logging, so the mutex is not held during the log call.
    pthread_mutex_unlock(&g_manager_mutex);
    log_info("conf_init| The local config manager instance had been initialized at sometime before.");
    return MSC_OK;
  }
  conf_mgr *store = conf_mgr_instance();
  char path[CONF_PATH_SIZE];
  isp_cfg_path(path, MSC_CONFIG_FILE, sizeof path);
  conf_mgr_open(store, path, 0);  // a missing file leaves every default in place
  log_open(nullptr, path, "logger", 0);
  // Set last: from here on conf_file_store hands out the store without locking, so the store has
  // to be opened already.
  g_manager_ready = true;
  pthread_mutex_unlock(&g_manager_mutex);
  log_info("conf_init| The local config manager instance has been initialized successfully.");
  return MSC_OK;
}

int conf_fini() {
  int locked = pthread_mutex_lock(&g_manager_mutex);
  if (locked != 0) {
    log_error("conf_fini| call function ispmutex_acquire() failed, code is %d!", locked);
    return -1;
  }
  // Without a preceding conf_init nothing is closed and the result is still MSC_OK, so a repeated
  // call does no harm to the stores.
  if (g_manager_ready) {
    if (log_close() != MSC_OK) log_error("conf_fini| close log failed!");
    conf_mgr_close(conf_mgr_instance(), 0);
    conf_mgr_release();
    release_store(g_second_store);
    // Cleared so that a later conf_set_second_store does not release the deleted store again.
    g_second_store = nullptr;
    g_manager_ready = false;
  }
  pthread_mutex_unlock(&g_manager_mutex);
  return MSC_OK;
}

// Null before conf_init and after conf_fini; the read_ functions accept that and leave the record
// as it is. The pointer must not be used past conf_fini.
conf_mgr *conf_file_store() { return g_manager_ready ? conf_mgr_instance() : nullptr; }

conf_mgr *conf_second_store() { return g_second_store; }

void conf_set_second_store(conf_mgr *store) {
  pthread_mutex_lock(&g_manager_mutex);
  // Setting the store that is already held must not delete it. Null is a valid argument and just
  // drops the current one.
  if (g_second_store != store) release_store(g_second_store);
  g_second_store = store;
  pthread_mutex_unlock(&g_manager_mutex);
}

// ---------------------------------------------------------------- records

int init_common_conf(common_conf *record) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  *record = common_conf{};
  isp_strcpy(record->server_url, sizeof record->server_url, MSC_DEFAULT_SERVER_URL);
  record->timeout = 30000;
  record->search_best_url = 1;
  isp_strcpy(record->coding_libs, sizeof record->coding_libs, "libspeex.so");
  record->upload_info = 1;
  record->server_port = 1028;
  record->http_port = MSC_DEFAULT_HTTP_PORT;
  isp_strcpy(record->server_path, sizeof record->server_path, "index.htm");
  isp_strcpy(record->server_host, sizeof record->server_host, MSC_DEFAULT_SERVER_URL);
  record->svc_mode = 0;
  record->server_resolved = 1;
  isp_strcpy(record->net_type_name, sizeof record->net_type_name, "none");
  record->net_type_id = 0;
  record->mutex = ispmutex_create();
  record->key = mssp_new_key_info();
  // Either allocation may have failed, so the other one is given back here; the caller has only
  // the record's own memory left to free.
  if (record->mutex == nullptr || record->key == nullptr) {
    fini_common_conf(record);
    return MSC_ERR_NO_BUFFER;
  }
  return MSC_OK;
}

// Releases what the record owns, not the record itself. The pointers are cleared so that none is
// left dangling in a record that lives on.
int fini_common_conf(common_conf *record) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  ispmutex_destroy(record->mutex);
  record->mutex = nullptr;
  msc_params_release(&record->leftover);
  mssp_release_key_info(record->key);
  record->key = nullptr;
  return MSC_OK;
}

namespace {

// Works for any record with a member named common. The empty braces zero the kind's own fields, so
// a creator sets only those with another default.
template <typename Record>
Record *new_record(const char *failure) {
  auto *record = new (std::nothrow) Record{};
  if (record == nullptr || init_common_conf(&record->common) != MSC_OK) {
    // A failed init_common_conf has cleaned up after itself, so a plain delete is enough, and it
    // does nothing for null.
    delete record;
    log_error("%s", failure);
    return nullptr;
  }
  return record;
}

// The common part goes first because its mutex, key and list are reachable only through the
// record.
template <typename Record>
void release_record(Record *record) {
  if (record == nullptr) return;
  fini_common_conf(&record->common);
  delete record;
}

}  // namespace

synth_conf *new_synth_conf() {
  auto *record = new_record<synth_conf>(
      "new_synth_conf| malloc memory for synthesizer config instance failed, the memory must be exhausted!");
  if (record == nullptr) return nullptr;
  record->max_text_size = 1024;
  record->buff_size = 5120;
  return record;
}

recog_conf *new_recog_conf() {
  auto *record = new_record<recog_conf>(
      "new_recog_conf| malloc memory for recognizer config instance failed, the memory must be exhausted!");
  if (record == nullptr) return nullptr;
  record->max_audio_size = 262144;
  record->coding_chunk_size = 5120;
  record->vad_enable = 1;
  isp_strcpy(record->audio_coding, sizeof record->audio_coding, "speex-wb");
  record->coding_level = 7;
  // With the defaults above this gives a coded buffer of 52684 bytes and 52 blocks.
  derive_audio(recog_audio(record));
  return record;
}

hcr_conf *new_hrc_conf() {
  auto *record =
      new_record<hcr_conf>("new_hrc_conf| malloc memory for hcr config instance failed, the memory must be exhausted!");
  if (record == nullptr) return nullptr;
  record->max_data_size = 8192;
  return record;
}

verify_conf *new_verify_conf() {
  auto *record = new_record<verify_conf>(
      "new_verify_conf| malloc memory for verifier config instance failed, the memory must be exhausted!");
  if (record == nullptr) return nullptr;
  record->max_audio_size = 524288;
  record->coding_chunk_size = 5120;
  isp_strcpy(record->audio_coding, sizeof record->audio_coding, "speex-wb");
  record->coding_level = 7;
  // Twice the recognizer's audio size: 524288 / 5 + 256 = 105113 bytes and 524288 / 5120 + 1 = 103
  // blocks.
  derive_audio(verify_audio(record));
  return record;
}

void release_synth_conf(synth_conf *record) { release_record(record); }
void release_recog_conf(recog_conf *record) { release_record(record); }
void release_hrc_conf(hcr_conf *record) { release_record(record); }
void release_verify_conf(verify_conf *record) { release_record(record); }

// ---------------------------------------------------------------- reading

int read_common_conf(conf_mgr *store, common_conf *record) {
  if (store == nullptr || record == nullptr) return MSC_OK;
  // These keys are reported at the verbose level, so a file that omits them causes no warnings.
  reader r{store, "local", "read_common_conf", LOG_LEVEL_VERBOSE};
  read_text(r, "server_url", record->server_url, sizeof record->server_url);
  read_int(r, "timeout", &record->timeout, 0, 30000);
  read_flag(r, "search_best_url", &record->search_best_url);
  read_text(r, "coding_libs", record->coding_libs, MSC_URL_SIZE);
  read_flag(r, "upload_info", &record->upload_info);
  read_int(r, "svc_mode", &record->svc_mode, 0, 2);
  read_int(r, "http_port", &record->http_port, 1, 65535);
  return MSC_OK;
}

// Fills the common fields from "local" and then its own from "tts", as the other kinds do with
// their sections. Run it before parse_synth_conf if parameters are to win over the file, since the
// later write stays.
int read_synth_conf(conf_mgr *store, synth_conf *record) {
  if (store == nullptr || record == nullptr) return MSC_OK;
  read_common_conf(store, &record->common);
  reader r{store, "tts", "read_synth_conf", LOG_LEVEL_WARNING};
  read_int(r, "max_text_size", &record->max_text_size, 0, 4096);
  read_int(r, "buff_size", &record->buff_size, 0, 1048576);
  return MSC_OK;
}

int read_recog_conf(conf_mgr *store, recog_conf *record) {
  if (store == nullptr || record == nullptr) return MSC_OK;
  read_common_conf(store, &record->common);
  reader r{store, "asr", "read_recog_conf", LOG_LEVEL_WARNING};
  // The derived sizes are not refreshed here; parse_recog_conf recomputes them when its walk ends.
  read_audio_keys(r, recog_audio(record));
  read_flag(r, "vad_enable", &record->vad_enable);
  return MSC_OK;
}

int read_hcr_conf(conf_mgr *store, hcr_conf *record) {
  if (store == nullptr || record == nullptr) return MSC_OK;
  read_common_conf(store, &record->common);
  reader r{store, "hcr", "read_hcr_conf", LOG_LEVEL_WARNING};
  read_int(r, "max_data_size", &record->max_data_size, 0, 16384);
  return MSC_OK;
}

int read_verify_conf(conf_mgr *store, verify_conf *record) {
  if (store == nullptr || record == nullptr) return MSC_OK;
  read_common_conf(store, &record->common);
  reader r{store, "isv", "read_verify_conf", LOG_LEVEL_WARNING};
  read_audio_keys(r, verify_audio(record));
  return MSC_OK;
}

// ---------------------------------------------------------------- parsing

int parse_common_conf(common_conf *record, msc_param_list *params) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  // Whatever take_common does not know stays in the list for the kind's parser or for the caller.
  return consume(params, [&](const msc_param_item *item) { return take_common(record, item); });
}

int parse_synth_conf(synth_conf *record, msc_param_list *params) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  int result = parse_common_first(&record->common, params, "parse_synth_conf");
  if (result != MSC_OK) return result;
  return consume(params, [&](const msc_param_item *item) {
    // The only name taken here; buff_size can be set by the file but not by a parameter string.
    if (!named(item, "max_text_size")) return 0;
    if (!take_ranged(&record->max_text_size, item->value, 1, 4096)) {
      log_warning("parse_synth_conf| MaxTextSize param specified in config string is invalid value %d will be used.",
                  record->max_text_size);
    }
    // Also reached after a refused value, so the item is removed either way.
    return 1;
  });
}

int parse_recog_conf(recog_conf *record, msc_param_list *params) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  int result = parse_common_first(&record->common, params, "parse_recog_conf");
  if (result != MSC_OK) return result;
  audio_fields fields = recog_audio(record);
  result = consume(params, [&](const msc_param_item *item) {
    if (named(item, "vad_enable")) {
      record->vad_enable = msc_param_is_on(item->value);
      return 1;
    }
    return take_audio(fields, item, "parse_recog_conf");
  });
  // Waits for the whole list because the two sizes can come in any order. With
  // max_audio_size=100000 and coding_chunk_size=1000 the buffer becomes 20256 bytes and the count
  // 101.
  derive_audio(fields);
  return result;
}

int parse_hcr_conf(hcr_conf *record, msc_param_list *params) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  int result = parse_common_first(&record->common, params, "parse_hcr_conf");
  if (result != MSC_OK) return result;
  return consume(params, [&](const msc_param_item *item) {
    if (!named(item, "max_data_size")) return 0;
    if (!take_ranged(&record->max_data_size, item->value, 1, 16383)) {
      log_warning("parse_hcr_conf| the value of max_data_size is not reasonable, value %d will be used.",
                  record->max_data_size);
    }
    return 1;
  });
}

int parse_verify_conf(verify_conf *record, msc_param_list *params) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  int result = parse_common_first(&record->common, params, "parse_verify_conf");
  if (result != MSC_OK) return result;
  audio_fields fields = verify_audio(record);
  // The verifier has no vad_enable field, so that parameter is left in the list here.
  result = consume(params, [&](const msc_param_item *item) { return take_audio(fields, item, "parse_verify_conf"); });
  // Needed even if the string names no audio size: the values may have been changed by
  // read_verify_conf, which does not derive.
  derive_audio(fields);
  return result;
}
