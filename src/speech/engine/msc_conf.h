// Configuration of the engine: the records of the five kinds (synthesizer, recognizer,
// handwriting, verifier, common), their defaults, how they are read from "msc.cfg" (section
// "local" plus the kind's section) and from parameter strings, and the process-wide
// configuration manager that owns the "msc.cfg" store and opens the log from it.
// Threads: records are built on the caller's thread; afterwards session threads read them.
// Locking: conf_init and conf_fini run under the configuration manager's mutex; a record's own
// mutex guards its best-server fields; the net type table guards itself.
#pragma once

#include "speech/engine/conf_mgr.h"
#include "speech/engine/isp_platform.h"
#include "speech/engine/msc_params.h"
#include "speech/engine/mssp_key.h"

#include <cstddef>
#include <cstdint>

constexpr const char *MSC_CONFIG_FILE = "msc.cfg";
// The speech service's default address: port 1028, path "index.htm".
constexpr const char *MSC_DEFAULT_SERVER_URL = "http://speech.lumora.example:1028/index.htm";
constexpr size_t MSC_URL_SIZE = 128;    // server_url: at most 127 characters
constexpr size_t MSC_TEXT_SIZE = 256;   // the other text fields: at most 255 characters
constexpr size_t MSC_CODING_SIZE = 16;  // audio_coding: at most 15 characters
constexpr size_t MSC_EXTID_SIZE = 17;   // extid: at most 16 characters
constexpr size_t MSC_NET_TYPE_NAME_SIZE = 17;
// The service's plain HTTP port: the server list, the speed probes and the login go there.
constexpr int MSC_DEFAULT_HTTP_PORT = 80;

enum msc_conf_kind {
  MSC_KIND_SYNTH = 0,
  MSC_KIND_RECOG = 1,
  MSC_KIND_HCR = 2,
  MSC_KIND_VERIFY = 3,
  MSC_KIND_COMMON = 4
};

struct common_conf {
  char server_url[MSC_URL_SIZE];
  int timeout;  // ms, for every transport of the instance
  int search_best_url;
  char coding_libs[MSC_TEXT_SIZE];
  int upload_info;
  char server_addr[MSC_TEXT_SIZE];  // IPv4 text once resolved
  int server_port;
  int http_port;  // "http_port": where the server list, probes and login go (80)
  char server_path[MSC_TEXT_SIZE];
  char server_host[MSC_TEXT_SIZE];
  char best_addr[32];
  int best_port;
  int best_pending;
  ispmutex mutex;
  int svc_mode;  // 0 network only, 1 network when resolved, 2 local only
  int server_resolved;
  char net_type_name[MSC_NET_TYPE_NAME_SIZE];
  int net_type_id;
  msc_param_list leftover;  // parameters no parser consumed; sent with this instance's requests
  uint16_t login_wanted;
  uint16_t logged_in;
  char usr[MSC_TEXT_SIZE];
  char pwd_digest[MSC_TEXT_SIZE];  // MD5 of the password; the password itself is never kept
  char appid[MSC_TEXT_SIZE];
  char appid_digest[MSC_TEXT_SIZE];
  char uid[MSC_TEXT_SIZE];
  mssp_key_info *key;
};

struct synth_conf {
  common_conf common;
  int max_text_size;
  int buff_size;
};

struct recog_conf {
  common_conf common;
  int max_audio_size;
  int coding_chunk_size;
  int vad_enable;
  char audio_coding[MSC_CODING_SIZE];
  int coding_level;
  int coded_buffer_size;       // max_audio_size / 5 + 256
  int block_count;             // max_audio_size / coding_chunk_size + 1
  char extid[MSC_EXTID_SIZE];  // the last session's "extid" parameter, cut to 16 characters
};

struct hcr_conf {
  common_conf common;
  int max_data_size;
};

struct verify_conf {
  common_conf common;
  int max_audio_size;
  int coding_chunk_size;
  char audio_coding[MSC_CODING_SIZE];
  int coding_level;
  int coded_buffer_size;
  int block_count;
};

// ---- configuration manager (once per process) ----
int conf_init();  // 0, or -1 when the manager's mutex cannot be had
int conf_fini();
conf_mgr *conf_file_store();    // the "msc.cfg" store while initialised, else null
conf_mgr *conf_second_store();  // the store a login reply carried, or null
// Takes ownership of a store made with new (closed and deleted at conf_fini or replacement).
void conf_set_second_store(conf_mgr *store);

// ---- records ----
int init_common_conf(common_conf *record);
int fini_common_conf(common_conf *record);
synth_conf *new_synth_conf();
recog_conf *new_recog_conf();
hcr_conf *new_hrc_conf();
verify_conf *new_verify_conf();
void release_synth_conf(synth_conf *record);
void release_recog_conf(recog_conf *record);
void release_hrc_conf(hcr_conf *record);
void release_verify_conf(verify_conf *record);

// Reading from a store: each key that cannot be read keeps its value (and is logged). Always 0.
int read_common_conf(conf_mgr *store, common_conf *record);
int read_synth_conf(conf_mgr *store, synth_conf *record);
int read_recog_conf(conf_mgr *store, recog_conf *record);
int read_hcr_conf(conf_mgr *store, hcr_conf *record);
int read_verify_conf(conf_mgr *store, verify_conf *record);

// Parsing a split parameter string: the known names are applied in order and removed from the
// list, the rest stays. 10107 when a value does not fit its field (usr, appid, server_url).
int parse_common_conf(common_conf *record, msc_param_list *params);
int parse_synth_conf(synth_conf *record, msc_param_list *params);
int parse_recog_conf(recog_conf *record, msc_param_list *params);
int parse_hcr_conf(hcr_conf *record, msc_param_list *params);
int parse_verify_conf(verify_conf *record, msc_param_list *params);
