// Engine state, start-up and shutdown, configuration instances, server addresses, session ids.
// Threads: the callers' threads. Locking: g_engine_lock (static, never destroyed) around init,
// fini and the configuration instances; the session-id mutex around the id counter; the
// traffic mutex around the engine counters; a record's mutex around its best server.
#include "speech/engine/msc_engine.h"

#include "speech/engine/msc_assist.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/isp_socket.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_login.h"
#include "speech/engine/msc_params.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_wire.h"
#include "speech/engine/msc_work_dir.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace {

// Keeps one process-wide state record and takes it from start-up through configuration instances
// to shutdown. create_conf_inst builds a kind's record, fills it from two stores and then the
// caller's parameters, counts it, and hands it to finish_conf_inst for server address, coder
// libraries and login; release_conf_inst walks back through those steps. msc_init has to come
// before the first instance because it zeroes the instance count, and msc_fini takes effect only
// when that count is back at 0. Server choice goes through a pending slot in each record:
// set_best_server fills it and get_best_server adopts it.
std::mutex g_engine_lock;
bool g_initialised = false;
// Static storage, so the pointer from msc_engine stays valid before msc_init and after msc_fini;
// only the contents change.
msc_engine_state g_engine_state{};
// Not touched by reset_state, so session numbers carry on across a msc_fini and msc_init pair
// instead of starting again at 1.
int g_session_counter = 0;

// ---- the kinds' records

common_conf *common_of(int kind) {
  switch (kind) {
    case MSC_KIND_SYNTH:
      return g_engine_state.synth == nullptr ? nullptr : &g_engine_state.synth->common;
    case MSC_KIND_RECOG:
      return g_engine_state.recog == nullptr ? nullptr : &g_engine_state.recog->common;
    case MSC_KIND_HCR:
      return g_engine_state.hcr == nullptr ? nullptr : &g_engine_state.hcr->common;
    case MSC_KIND_VERIFY:
      return g_engine_state.verify == nullptr ? nullptr : &g_engine_state.verify->common;
    case MSC_KIND_COMMON:
      return g_engine_state.common;
    default:
      return nullptr;
  }
}

common_conf *new_common_record() {
  auto *record = new (std::nothrow) common_conf{};
  // A record whose set-up failed is deleted without fini_common_conf, which free_record runs only
  // on records that were set up fully.
  if (record != nullptr && init_common_conf(record) != MSC_OK) {
    delete record;
    return nullptr;
  }
  return record;
}

// Overwrites the kind's pointer without freeing what was there, so the caller must first see
// common_of return null, as create_conf_inst does under the engine lock. A failed allocation shows
// up as a null result from the closing common_of.
common_conf *make_record(int kind) {
  switch (kind) {
    case MSC_KIND_SYNTH:
      g_engine_state.synth = new_synth_conf();
      break;
    case MSC_KIND_RECOG:
      g_engine_state.recog = new_recog_conf();
      break;
    case MSC_KIND_HCR:
      g_engine_state.hcr = new_hrc_conf();
      break;
    case MSC_KIND_VERIFY:
      g_engine_state.verify = new_verify_conf();
      break;
    case MSC_KIND_COMMON:
      g_engine_state.common = new_common_record();
      break;
    default:
      break;
  }
  return common_of(kind);
}

// The pointer is nulled after the release, which is what lets create_conf_inst accept the kind
// again. Any common_conf pointer taken earlier from common_of dangles after this call.
void free_record(int kind) {
  switch (kind) {
    case MSC_KIND_SYNTH:
      release_synth_conf(g_engine_state.synth), g_engine_state.synth = nullptr;
      break;
    case MSC_KIND_RECOG:
      release_recog_conf(g_engine_state.recog), g_engine_state.recog = nullptr;
      break;
    case MSC_KIND_HCR:
      release_hrc_conf(g_engine_state.hcr), g_engine_state.hcr = nullptr;
      break;
    case MSC_KIND_VERIFY:
      release_verify_conf(g_engine_state.verify), g_engine_state.verify = nullptr;
      break;
    case MSC_KIND_COMMON:
      if (g_engine_state.common != nullptr) fini_common_conf(g_engine_state.common);
      delete g_engine_state.common;
      g_engine_state.common = nullptr;
      break;
    default:
      break;
  }
}

// Reads the record from one store with the kind's read operation.
void read_record(conf_mgr *store, int kind) {
  if (store == nullptr) return;
  switch (kind) {
    case MSC_KIND_SYNTH:
      read_synth_conf(store, g_engine_state.synth);
      break;
    case MSC_KIND_RECOG:
      read_recog_conf(store, g_engine_state.recog);
      break;
    case MSC_KIND_HCR:
      read_hcr_conf(store, g_engine_state.hcr);
      break;
    case MSC_KIND_VERIFY:
      read_verify_conf(store, g_engine_state.verify);
      break;
    default:
      read_common_conf(store, g_engine_state.common);
      break;
  }
}

int parse_record(int kind, msc_param_list *params) {
  switch (kind) {
    case MSC_KIND_SYNTH:
      return parse_synth_conf(g_engine_state.synth, params);
    case MSC_KIND_RECOG:
      return parse_recog_conf(g_engine_state.recog, params);
    case MSC_KIND_HCR:
      return parse_hcr_conf(g_engine_state.hcr, params);
    case MSC_KIND_VERIFY:
      return parse_verify_conf(g_engine_state.verify, params);
    default:
      return parse_common_conf(g_engine_state.common, params);
  }
}

// The folder of the session record files: the per-app folder, or the working folder itself
// when no appid was given.
char *records_folder(char *out, size_t size, const common_conf *record) {
  if (msc_app_dir(out, size, record->appid_digest, 1) != nullptr) return out;
  return msc_work_dir(out, size);
}

// Hands ownership of the list over to the record. The source is blanked afterwards, since
// create_conf_inst holds it in an owner object and both sides would otherwise refer to the same
// items.
void move_leftovers(common_conf *record, msc_param_list *params) {
  msc_params_release(&record->leftover);
  record->leftover = *params;
  *params = msc_param_list{};
}

int split_params(const char *params, msc_param_list *list) {
  // No parameter string is valid: the list stays empty and the record is configured from the
  // stores alone.
  if (params == nullptr || params[0] == '\0') return MSC_OK;
  if (msc_params_split(params, list) == MSC_OK) return MSC_OK;
  log_error("create_conf_inst| leave, split params string \"%s\" failed!", params);
  return MSC_ERR_INVALID_ARG;
}

// Steps after the record is counted: address, coder libraries, login. The last step's result.
int finish_conf_inst(common_conf *record, int kind) {
  int result = MSC_OK;
  if (record->upload_info && kind != MSC_KIND_COMMON) {
    char folder[ISP_MAX_PATH + 1];
    init_sess_info(&g_engine_state.info, records_folder(folder, sizeof folder, record));
  }
  // A failed lookup is logged and the steps go on. It leaves server_resolved at 0, so the record
  // itself shows that it has no address yet.
  if (kind != MSC_KIND_RECOG) {
    result = get_ip_from_url(record);
    if (result != MSC_OK) log_warning("create_conf_inst| get server ip from server url failed, code is %d.", result);
  }
  if (record->coding_libs[0] != '\0' && kind != MSC_KIND_COMMON) {
    int loaded = AudioCodingLoadLibs(record->coding_libs, 0);
    if (loaded != MSC_OK) {
      log_error("create_conf_inst| load library(s) %s failed, code is %d.", record->coding_libs, loaded);
      // Takes back both the record and the count that create_conf_inst added just before, so the
      // kind can be created again. The record is gone from here on, hence the immediate return.
      free_record(kind);
      --g_engine_state.instance_count;
      return loaded;
    }
    result = loaded;
  }
  // The recognizer's best-server worker logs it in and looks for the best server; the other
  // kinds log in here when their configuration asked for it.
  if (kind == MSC_KIND_RECOG &&
      msc_assist_start(notify_best_server, record, record->leftover.items, record->leftover.count) != 0) {
    log_error("create_conf_inst| start the best-server worker failed.");
  }
  if (kind != MSC_KIND_RECOG && kind != MSC_KIND_COMMON && record->login_wanted) {
    result = usr_login(record, record->leftover.items, record->leftover.count, nullptr);
    if (result != MSC_OK) log_error("create_conf_inst| login failed, code is %d.", result);
  }
  return result;
}

void add_clamped(int *counter, int bytes) {
  // Compares against the room left instead of adding first, as signed overflow is undefined. With
  // the counter 10 below INT32_MAX and 20 bytes to add, the counter is above INT32_MAX - 20 and is
  // set to INT32_MAX. Zero and negative byte counts change nothing.
  if (bytes > 0) *counter = *counter > INT32_MAX - bytes ? INT32_MAX : *counter + bytes;
}

}  // namespace

msc_engine_state *msc_engine() { return &g_engine_state; }

// Waits for the engine lock, so a call made while another thread creates an instance returns only
// after that instance's address lookup and login are over.
bool msc_initialised() {
  std::lock_guard lock(g_engine_lock);
  return g_initialised;
}

// Takes no lock. The pointer is good until release_conf_inst for the same kind, so the caller must
// not keep it beyond that.
common_conf *msc_conf_of(int kind) { return common_of(kind); }

// The parts of the state that start afresh with the engine. The record pointers are left alone:
// they are all null whenever the engine is down (it goes down only with no instance left), and
// other threads read their own kind's pointer without the engine lock.
namespace {

// Called by msc_init alone, before the two mutexes exist, so the counters are written here without
// the traffic mutex.
void reset_state() {
  init_sess_mngr(&g_engine_state.sessions);
  g_engine_state.instance_count = 0;
  g_engine_state.upflow = 0;
  g_engine_state.downflow = 0;
  g_engine_state.net_rate = 0;
  g_engine_state.info = nullptr;
}

}  // namespace

// Calls are not counted: a second one returns MSC_OK at once, and a single msc_fini ends the
// engine however many came before. A failure undoes the steps already done and leaves
// g_initialised false, so the call can be repeated.
int msc_init() {
  std::lock_guard lock(g_engine_lock);
  if (g_initialised) return MSC_OK;
  reset_state();
  g_engine_state.id_mutex = ispmutex_create();
  g_engine_state.traffic_mutex = ispmutex_create();
  // conf_init runs only when both mutexes were made; otherwise the result is MSC_ERR_THREAD and
  // there is no configuration to undo.
  int result =
      g_engine_state.id_mutex == nullptr || g_engine_state.traffic_mutex == nullptr ? MSC_ERR_THREAD : conf_init();
  if (result == MSC_OK) {
    result = isp_sock_init();
    // The only failure path on which conf_init has already succeeded, so conf_fini belongs here
    // and not in the shared clean-up below.
    if (result != MSC_OK) conf_fini();
  }
  if (result != MSC_OK) {
    ispmutex_destroy(g_engine_state.id_mutex);
    ispmutex_destroy(g_engine_state.traffic_mutex);
    g_engine_state.id_mutex = nullptr;
    g_engine_state.traffic_mutex = nullptr;
    return result;
  }
  g_initialised = true;
  return MSC_OK;
}

// MSC_OK also comes back when nothing was shut down, for example while one kind still has an
// instance; msc_initialised tells the difference.
int msc_fini() {
  std::lock_guard lock(g_engine_lock);
  if (!g_initialised || g_engine_state.instance_count != 0) return MSC_OK;
  g_initialised = false;
  fini_sess_mngr(&g_engine_state.sessions);
  conf_fini();
  isp_sock_fini();
  ispmutex_destroy(g_engine_state.id_mutex);
  ispmutex_destroy(g_engine_state.traffic_mutex);
  g_engine_state.id_mutex = nullptr;
  g_engine_state.traffic_mutex = nullptr;
  return MSC_OK;
}

// The record is made only after the parameter string was split, so a malformed string leaves no
// instance behind. The checks for kind and for an existing record come first because make_record
// relies on both.
int create_conf_inst(const char *params, int kind) {
  if (kind < MSC_KIND_SYNTH || kind > MSC_KIND_COMMON) return MSC_ERR_INVALID_ARG;
  std::lock_guard lock(g_engine_lock);
  if (common_of(kind) != nullptr) return MSC_ERR_CREATE_INSTANCE;  // one instance per kind
  msc_param_list_owner caller;
  int result = split_params(params, &caller.list);
  if (result != MSC_OK) return result;
  common_conf *record = make_record(kind);
  if (record == nullptr) return MSC_ERR_CREATE_INSTANCE;
  // The file store is read first, the second store next and the caller's parameters last, so the
  // caller has the final say over a field that all three set.
  read_record(conf_file_store(), kind);
  read_record(conf_second_store(), kind);
  parse_record(kind, &caller.list);  // a parser's failure does not stop the creation
  // Counted before finish_conf_inst, which takes the count back itself when the coder libraries
  // fail to load.
  ++g_engine_state.instance_count;
  move_leftovers(record, &caller.list);
  // A record created after the common one has logged in takes over its key and counts as logged
  // in. Records that already existed at that login are not updated here.
  if (g_engine_state.common != nullptr && g_engine_state.common->logged_in && record != g_engine_state.common) {
    mssp_copy_key_info(record->key, g_engine_state.common->key);
    record->logged_in = 1;
  }
  // In this mode the instance is complete as it stands: no address lookup, coder libraries,
  // best-server worker or login follow, and the leftover parameters, which only those steps use,
  // are freed.
  if (record->svc_mode == 2) {
    msc_params_release(&record->leftover);
    return MSC_OK;
  }
  return finish_conf_inst(record, kind);
}

// Undoes the creation while the record is still whole; free_record comes last because logout, the
// records folder and the worker all depend on the record. Releasing a kind that has no instance
// does nothing.
void release_conf_inst(int kind) {
  std::lock_guard lock(g_engine_lock);
  common_conf *record = common_of(kind);
  if (record == nullptr) return;
  // The worker was started with this record and its leftover items, so it is stopped before either
  // is freed.
  if (kind == MSC_KIND_RECOG) msc_assist_stop();
  if (record->coding_libs[0] != '\0' && AudioCodingUnloadLibs() != MSC_OK) {
    log_error("release_conf_inst| unload coding libraries failed.");
  }
  if (kind != MSC_KIND_COMMON && record->login_wanted == 1 && record->logged_in == 1) {
    int result = usr_logout(record);
    if (result != MSC_OK) log_error("release_conf_inst| call usr_logout failed, code is %d!", result);
  }
  // The session records are shared by the kinds, so only the last instance closes them. The test
  // reads the count before the decrement below, hence 1 and not 0.
  if (g_engine_state.instance_count == 1) {
    char folder[ISP_MAX_PATH + 1];
    fini_sess_info(g_engine_state.info, records_folder(folder, sizeof folder, record));
    g_engine_state.info = nullptr;
  }
  free_record(kind);
  if (g_engine_state.instance_count > 0) --g_engine_state.instance_count;
}

// Every failure sets server_resolved to 0 but leaves the earlier address, host, port and path in
// place; they are replaced only after the lookup has succeeded. A parse failure is reported as
// MSC_ERR_INVALID_DATA, whatever code parse_url gave.
int get_ip_from_url(common_conf *record) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  char host[MSC_TEXT_SIZE] = "";
  char path[MSC_TEXT_SIZE] = "";
  int port = -1;
  int result = parse_url(record->server_url, host, sizeof host, &port, path, sizeof path);
  if (result != MSC_OK) {
    log_error("get_ip_from_url| parse server url failed, code is %d", result);
    record->server_resolved = 0;
    return MSC_ERR_INVALID_DATA;
  }
  if (host[0] == '\0') {
    log_error("get_ip_from_url| url is null string.");
    record->server_resolved = 0;
    return MSC_ERR_INVALID_DATA;
  }
  char address[MSC_IPV4_TEXT_SIZE] = "";
  uint32_t started = isp_tick_ms();
  int found = msp_dns(host, address);
  log_perf("get_ip_from_url| time cost by DNS: %d", static_cast<int>(isp_tick_ms() - started));
  log_info("get_ip_from_url| DNS: url input is %s, corresponding ip is %s", host, address);
  if (found != 0 || address[0] == '\0') {
    log_error("get_ip_from_url| call function msp_dns failed, code is %d.", found);
    record->server_resolved = 0;
    return MSC_ERR_NET_DNS;
  }
  isp_strcpy(record->server_addr, sizeof record->server_addr, address);
  isp_strcpy(record->server_host, sizeof record->server_host, host);
  // port still at -1 means the url named none, and the record keeps its configured port; an empty
  // path is treated the same way.
  if (port != -1) record->server_port = port;
  if (path[0] != '\0') isp_strcpy(record->server_path, sizeof record->server_path, path);
  record->server_resolved = 1;
  return MSC_OK;
}

// Only parks the server in the best_ fields; the address in use changes when get_best_server next
// runs on this record. A second call before that replaces the first.
int set_best_server(common_conf *record, const char *address, int port) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  log_info("set_best_server| best server: %s:%d.", address == nullptr ? "" : address, port);
  ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);
  record->server_resolved = 1;
  // A null address keeps the previous best_addr, so only the port changes.
  if (address != nullptr) isp_strncpy(record->best_addr, address, sizeof record->best_addr - 1);
  record->best_port = port;
  record->best_pending = 1;
  ispmutex_release(record->mutex);
  return MSC_OK;
}

// A pending server is adopted whatever keep_current says. Without one, keep_current 1 changes
// nothing and other values ask for the next best server. So after one notification, the first call
// switches to the notified server, and a second with 0 moves on to the next or returns
// MSC_ERR_NOT_FOUND with the current server kept.
int get_best_server(common_conf *record, int keep_current) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);
  int result = MSC_OK;
  if (!record->best_pending) {
    char address[sizeof record->best_addr];
    int port = record->server_port;
    if (keep_current == 1) {
      // the current server stays
    } else if (mast_get_next_best_svc(address, sizeof address, &port) == 1) {
      isp_strcpy(record->server_addr, sizeof record->server_addr, address);
      record->server_port = port;
    } else {
      log_error("get_best_server| best server is unavailable for the moment.");
      result = MSC_ERR_NOT_FOUND;
    }
  } else {
    if (record->best_addr[0] != '\0') isp_strcpy(record->server_addr, sizeof record->server_addr, record->best_addr);
    record->server_port = record->best_port;
    // Clearing the flag makes the notified server count once, so a later call can move on from it.
    record->best_pending = 0;
  }
  ispmutex_release(record->mutex);
  return result;
}

int notify_best_server(const char *address, int port) {
  int result = MSC_OK;
  // The common kind is left out. The record pointers are read without the engine lock, since this
  // runs as the best-server worker's callback.
  for (int kind : {MSC_KIND_SYNTH, MSC_KIND_RECOG, MSC_KIND_HCR, MSC_KIND_VERIFY}) {
    if (common_conf *record = common_of(kind); record != nullptr) result = set_best_server(record, address, port);
  }
  return result;
}

// Appends to the id already in the resource, so the caller has to set the leading part first. The
// digits repeat after 10000 ids and cannot tell sessions apart on their own.
int generate_sessionId(msc_resource *resource, const char *suffix) {
  if (resource == nullptr) return MSC_ERR_INVALID_HANDLE;
  int acquired = ispmutex_acquire(g_engine_state.id_mutex, ISP_LOCK_TIMEOUT_MS);
  if (acquired != MSC_OK) {
    log_error("generate_sessionId| call function ispmutex_acquire() failed, code is %d!", acquired);
    return -1;
  }
  // Runs 1 to 9999, then 0, then 1 again; the upper limit keeps the text at four digits, so 7
  // gives 0007. The value is copied under the mutex because the formatting happens after the
  // release.
  g_session_counter = g_session_counter < 9999 ? g_session_counter + 1 : 0;
  const int counter = g_session_counter;
  ispmutex_release(g_engine_state.id_mutex);
  char digits[ISP_ITOA_SIZE];
  snprintf(digits, sizeof digits, "%04d", counter);
  isp_strcat(resource->session_id, sizeof resource->session_id, digits);
  if (suffix != nullptr) isp_strcat(resource->session_id, sizeof resource->session_id, suffix);
  return MSC_OK;
}

void msc_add_traffic(int sent, int received) {
  const bool locked = ispmutex_acquire(g_engine_state.traffic_mutex, ISP_LOCK_TIMEOUT_MS) == MSC_OK;
  // The bytes are dropped instead of being added without the mutex, so the totals are for
  // statistics and not an exact account.
  if (!locked) return;  // no engine state: nothing to count into
  add_clamped(&g_engine_state.upflow, sent);
  add_clamped(&g_engine_state.downflow, received);
  ispmutex_release(g_engine_state.traffic_mutex);
}

void msc_set_net_rate(float rate) {
  if (ispmutex_acquire(g_engine_state.traffic_mutex, ISP_LOCK_TIMEOUT_MS) != MSC_OK) return;
  g_engine_state.net_rate = rate;
  ispmutex_release(g_engine_state.traffic_mutex);
}

// 0 stands both for a mutex that could not be had and for no rate set since msc_init.
float msc_net_rate() {
  if (ispmutex_acquire(g_engine_state.traffic_mutex, ISP_LOCK_TIMEOUT_MS) != MSC_OK) return 0;
  float rate = g_engine_state.net_rate;
  ispmutex_release(g_engine_state.traffic_mutex);
  return rate;
}
