// Engine state, one per process: the configuration records of the five kinds, the count of live
// configuration instances, the session manager, the engine-wide traffic counters, the net rate
// and the session records; start-up and shutdown (msc_init, msc_fini), the configuration
// instances (create_conf_inst, release_conf_inst), the server address of a record, and the
// session ids handed to callers.
// Threads: init, fini and the configuration instances run on the callers' threads; session
// threads read the records and add to the counters.
// Locking: the engine lock (static, never destroyed) serialises msc_init, msc_fini,
// create_conf_inst and release_conf_inst, so two families starting at once cannot both set the
// state up; the session-id mutex guards the id counter; the traffic mutex the engine counters;
// a record's own mutex its best-server fields.
#pragma once

#include "speech/engine/isp_platform.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/sess_info.h"
#include "speech/engine/sess_mngr.h"

#include <cstdint>

struct msc_resource;

struct msc_engine_state {
  synth_conf *synth;
  recog_conf *recog;
  hcr_conf *hcr;
  verify_conf *verify;
  common_conf *common;
  uint16_t instance_count;
  sess_mngr sessions;
  int upflow;    // bytes sent by engine-level requests and finished sessions
  int downflow;  // bytes received
  float net_rate;
  sess_info_store *info;
  ispmutex id_mutex;
  ispmutex traffic_mutex;
};

msc_engine_state *msc_engine();  // the one state record (zero until msc_init)
// The sessions' information records of that state.
inline sess_info_store *msc_session_records() { return msc_engine()->info; }
bool msc_initialised();

int msc_init();  // 0 or a code; nothing when already initialised
int msc_fini();  // 0; nothing unless initialised and no configuration instance is left

// Builds the kind's configuration instance from a parameter string (see the algorithm in the
// .cpp). 0 or a code; a record made before a failure stays (release it with release_conf_inst).
int create_conf_inst(const char *params, int kind);
void release_conf_inst(int kind);
// The common part of the kind's record, or null.
common_conf *msc_conf_of(int kind);

int get_ip_from_url(common_conf *record);  // 0, 10109 or 10214
int set_best_server(common_conf *record, const char *address, int port);
int get_best_server(common_conf *record, int keep_current);  // 0 or 10116
int notify_best_server(const char *address, int port);

// Appends four digits of the engine-wide counter (1..9999, then 0) and suffix to the
// resource's session id. 0, or -1 when the session-id mutex cannot be had.
int generate_sessionId(msc_resource *resource, const char *suffix);

// Adds bytes to the engine counters under the traffic mutex.
void msc_add_traffic(int sent, int received);
// The net rate a session measured at its begin, under the traffic mutex (session workers set it).
void msc_set_net_rate(float rate);
float msc_net_rate();
