// The synthesis session: begin, text put, audio get and end.
// Threads: see synth_session.h. Locking: see msc_synthesizer.h.
#include "speech/engine/synth_session.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_exchange.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_synthesizer.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/msc_uid.h"
#include "speech/engine/mssp_message.h"
#include "speech/engine/sess_info.h"
#include "speech/engine/speech_buf.h"
#include "speech/engine/synth_messages.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int k_begin_sends = 3;  // the first send and two relocations
// A Speex frame is 160 samples in narrow band and 320 in wide band; at two bytes a sample that
// makes 320 and 640 bytes.
constexpr uint32_t k_narrow_frame_bytes = 320;
constexpr uint32_t k_wide_frame_bytes = 640;

synth_conf *config() { return msc_engine()->synth; }
common_conf *record() { return msc_conf_of(MSC_KIND_SYNTH); }

bool named(const msc_param_item *item, const char *name) { return isp_stricmp(item->name, name) == 0; }
bool mode_is(const synthesizer *object, const char *mode) { return isp_strcmp(object->mode, mode) == 0; }
// Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a
// present tick of 0x10 give 32 ms.
uint32_t since(uint32_t tick) { return isp_tick_ms() - tick; }

// Mode 2 is local whatever the session asks for, mode 1 only when the session turned the network
// off, and other modes use the network.
bool is_local(const synthesizer *object) {
  const int svc = record()->svc_mode;
  return svc == 2 || (svc == 1 && !object->net_enabled);
}

// The slot is cleared after the release, so a later release of the whole list cannot touch the
// item again and msc_params_compact can close the gap.
void drop(msc_param_item **slot) {
  msc_param_item_release(*slot);
  *slot = nullptr;
}

void set_text_type(char *field, const char *value) {
  isp_strcpy(field, SYNTH_TEXT_FIELD_SIZE, SYNTH_TEXT_TYPE_PREFIX);
  // The limit is what remains of the field after the prefix, less one byte for the terminator, so
  // a long type is cut rather than written past the end.
  isp_strncat(field, value, SYNTH_TEXT_FIELD_SIZE - isp_strlen(field) - 1);
}

// Splits a caller's parameter text into list. 0 or 10106 (logged for function).
int split_into(msc_param_list *list, const char *params, const char *function) {
  // No parameters is a valid call: the list stays as it is.
  if (params == nullptr || params[0] == '\0') return MSC_OK;
  msc_param_list split{};
  if (msc_params_split(params, &split) != MSC_OK) {
    log_error("%s| leave, split params string \"%s\" failed!", function, params);
    return MSC_ERR_INVALID_ARG;
  }
  for (int i = 0; i < split.count; ++i) {
    // Items beyond the list's limit are dropped without an error. They stay in split and go with
    // its release below.
    if (list->count >= MSC_MAX_PARAM_ITEMS) break;
    list->items[list->count++] = split.items[i];
    // Ownership moves to list. Without clearing the slot, the release of split would free an item
    // that list still holds.
    split.items[i] = nullptr;
  }
  msc_params_release(&split);
  return MSC_OK;
}

int append_param(msc_param_list *list, const char *name, const char *value) {
  // Unlike split_into, a full list is an error here: the item added is the "cmd" that tells the
  // service what the request is.
  if (list->count >= MSC_MAX_PARAM_ITEMS) return MSC_ERR_OVERFLOW;
  msc_param_item *item = msc_param_item_new(name, value);
  if (item == nullptr) return MSC_ERR_NO_BUFFER;
  list->items[list->count++] = item;
  return MSC_OK;
}

// Opens the coder named by "aue"; raw audio needs none. A level after a semicolon is cut off, so
// "speex-wb;7" starts "speex-wb". A coder from an earlier "aue" item is closed first, or it would
// leak.
int start_coder(synthesizer *object, const char *value) {
  if (isp_stricmp(value, "raw") == 0) return MSC_OK;
  char name[MSC_PARAM_NAME_SIZE];
  isp_strcpy(name, sizeof name, value);
  if (char *level = isp_strchr(name, ';'); level != nullptr) *level = '\0';
  if (object->coder != nullptr) AudioCodingFini(object->coder);
  object->coder = nullptr;
  int result = AudioCodingStart(&object->coder, name, nullptr);
  if (result != MSC_OK) log_error("synth_session_begin| leave, invalid aue value");
  return result;
}

// The names the session begin consumes or remembers. 0 or a code.
int take_params(synthesizer *object) {
  msc_param_list &list = object->params;
  for (int i = 0; i < list.count; ++i) {
    // Items dropped in this loop stay out of the session's requests. The ones left in the list,
    // such as "sym", "ssm", "fcn" and "aue", are sent with the session begin or the one-shot text.
    msc_param_item **slot = &list.items[i];
    msc_param_item *item = *slot;
    if (item == nullptr) continue;
    const char *value = item->value;
    if (named(item, "sym")) {
      isp_strncpy(object->mode, value, sizeof object->mode - 1);
    } else if (named(item, "ssm")) {
      // Only a value starting with 0 or exactly "false" turns session mode off; anything else, an
      // empty value included, turns it on.
      object->session_mode = !(value[0] == '0' || isp_strcmp(value, "false") == 0);
    } else if (named(item, "ttp")) {
      set_text_type(object->session_text_type, value);
      // text_type is the one the text request sends, and a "ttp" given to synth_text_put can
      // replace it.
      isp_strcpy(object->text_type, sizeof object->text_type, object->session_text_type);
      drop(slot);
    } else if (named(item, "net_enabled")) {
      // On for a non-zero number or a value that starts with "true" in any case: "1" and "TRUE"
      // enable the network, while "0" and "yes" do not.
      object->net_enabled = !(isp_atoi(value) == 0 && isp_strnicmp(value, "true", 4) != 0);
      drop(slot);
    } else if (named(item, "fcn")) {
      // The field holds 15 characters: a longer value is refused rather than cut to another name.
      if (isp_strlen(value) >= SYNTH_FCN_SIZE) {
        log_error("synth_session_begin| leave, fcn value \"%s\" is longer than %d characters!", value,
                  static_cast<int>(SYNTH_FCN_SIZE - 1));
        return MSC_ERR_INVALID_VALUE;
      }
      isp_strcpy(object->fcn, sizeof object->fcn, value);
    } else if (named(item, "aue")) {
      if (int result = start_coder(object, value); result != MSC_OK) return result;
    } else if (named(item, "appid")) {
      // The application id travels in the key record of the messages instead of as a parameter.
      mssp_set_key_field(object->resource->key, MSSP_KEY_APPID, value);
      drop(slot);
    }
  }
  // Closes the gaps the drops left. It runs after the loop because moving items during it would
  // upset the index.
  msc_params_compact(&list);
  return MSC_OK;
}

int resolve_server() {
  common_conf *conf = record();
  const int net = conf->net_type_id;
  ispmutex_acquire(conf->mutex, ISP_LOCK_TIMEOUT_MS);
  int result = MSC_OK;
  // An address already known is used again without a lookup. Net types 1, 2 and 4 skip the lookup
  // too, and an empty address is no error for them here.
  if (conf->server_addr[0] == '\0' && net != 1 && net != 2 && net != 4) result = get_ip_from_url(conf);
  ispmutex_release(conf->mutex);
  if (result != MSC_OK) {
    log_warning("synth_session_begin| get server ip from server url failed, code is %d.", result);
    // Whatever the lookup returned, the caller gets the one DNS code; the original code is only in
    // the log.
    return MSC_ERR_NET_DNS;
  }
  return MSC_OK;
}

traffic_counters counters_of(synthesizer *object) {
  // Pointers to the resource's live totals, which the transport updates in place and
  // synth_session_end reports.
  return traffic_counters{&object->resource->bytes_sent, &object->resource->bytes_received};
}

// One request and its answer into the session's reply buffer.
int exchange(synthesizer *object, const http_request_message *request) {
  // Copied afresh for each exchange, so a change made by synth_relocate reaches the next send.
  // Each exchange reuses object->reply, so an answer has to be parsed before the next one starts.
  const common_conf conf = synth_net_config();
  return send_recv_http_message(request, object->reply, object->resource->link, &conf, counters_of(object),
                                object->resource->mutex);
}

void take_key(synthesizer *object, mssp_message *answer) {
  // This is the mutex new_request holds while it builds a message, so no request is made from a
  // half-copied key.
  ispmutex_acquire(object->resource->mutex, ISP_LOCK_TIMEOUT_MS);
  mssp_copy_key_info(object->resource->key, &answer->key);
  ispmutex_release(object->resource->mutex);
}

// The engine's first login through a session begin: its key record and the user id it brought.
int take_login(mssp_message *answer) {
  common_conf *conf = record();
  ispmutex_acquire(conf->mutex, ISP_LOCK_TIMEOUT_MS);
  int result = MSC_OK;
  // Checked under the lock. An engine that is logged in keeps its own key record and user id.
  if (!conf->logged_in) {
    if (conf->key != nullptr) mssp_copy_key_info(conf->key, &answer->key);
    uint32_t length = 0;
    const char *uid = mssp_get_param(answer, "uid", &length, nullptr);
    // The length must be strictly below the field size to leave room for the terminator. A longer
    // id is ignored rather than cut, and an answer without one is no error.
    if (uid != nullptr && length > 0 && length < sizeof conf->uid) {
      isp_memcpy(conf->uid, uid, length);
      conf->uid[length] = '\0';
      // A failed write is returned through begin_network_session and becomes the result of
      // synth_session_begin.
      result = write_uid(conf, conf->uid);
    }
  }
  ispmutex_release(conf->mutex);
  return result;
}

// Sends the session begin, following the service when it moved (at most k_begin_sends sends).
// The parsed answer in *answer on success.
int send_begin(synthesizer *object, const http_request_message *request, mssp_message **answer) {
  int result = MSC_OK;
  for (int send = 1; send <= k_begin_sends; ++send) {
    result = exchange(object, request);
    if (result != MSC_OK) {
      log_error("syth_session_begin| sending or receiving session begin request failed, code is %d!", result);
      append_info_descr(msc_session_records(), SESS_KIND_SYNTH, "ssb failed, err=%d.", result);
      // A transport failure ends the loop at once; only a 301 answer leads to another send.
      return result;
    }
    // Measured from the start of the session begin, not of this send, so after a relocation it
    // includes the earlier sends.
    const uint32_t cost = since(object->begin_time);
    // A cost of 0 ms counts as 1 to avoid dividing by zero. 200 ms gives a rate of 2000.
    const float rate = 400000.0f / static_cast<float>(cost == 0 ? 1 : cost);
    msc_set_net_rate(rate);
    log_info("synth_session_begin| update net_rate as %f", static_cast<double>(rate));
    result = parse_http_response_msg(object->reply, answer, object->resource->link);
    // HTTP status errors arrive as a base plus the status. A 301 on the last permitted send leaves
    // the loop with its code still set, so it is reported as a failure.
    if (result != MSC_ERR_HTTP_BASE + 301 || send == k_begin_sends) break;
    log_info("syth_session_begin| prepare to relocate the new server.");
    // When the new address is refused, result keeps the 301 code, and that is what the caller
    // sees; the reason is logged by synth_relocate.
    if (int moved = synth_relocate(object->reply); moved != MSC_OK) break;
    // Drops the old connection, so the next send does not go out over it.
    disconnect_server(object->resource->link);
  }
  if (result != MSC_OK) {
    log_error("syth_session_begin| session begin request failed, code is %d!", result);
    append_info_descr(msc_session_records(), SESS_KIND_SYNTH, "ssb failed, err=%d, %dms.", result,
                      static_cast<int>(since(object->begin_time)));
  }
  return result;
}

int begin_network_session(synthesizer *object) {
  int result = append_param(&object->params, "cmd", "ssb");
  http_request_message *request = nullptr;
  if (result == MSC_OK) {
    result = synth_create_http_msg_for_sess(object, &request, object->params.items, object->params.count, 1);
  }
  // Released on success and failure alike, as later session requests bring their own items.
  // One-shot mode never comes here and keeps its parameters for fetch_answer.
  msc_params_release(&object->params);
  if (result != MSC_OK) return result;
  // Replaces the stamp from synth_session_begin, so the measured time leaves out building the
  // request.
  object->begin_time = isp_tick_ms();
  mssp_message *answer = nullptr;
  result = send_begin(object, request, &answer);
  http_release_request_message(request);
  if (result != MSC_OK) return result;

  const int cost = static_cast<int>(since(object->begin_time));
  add_info_item_int(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_PERF, SESS_ITEM_PSSB, cost);
  log_info("synth_session_begin| time cost by session begin command: %d.", cost);
  append_info_descr(msc_session_records(), SESS_KIND_SYNTH, "ssb ok, %dms.", cost);
  // Reached only once the service has accepted the begin that carried the stored records. A failed
  // begin returns earlier and does not clear them.
  clear_sess_info(msc_session_records(), SESS_KIND_SYNTH);
  // Must come before the session id is read below, since the id is taken from the key record this
  // call updates.
  take_key(object, answer);
  result = take_login(answer);
  mssp_release_message(answer);
  const char *sid = object->resource->key->field1;
  if (sid[0] != '\0') {
    add_info_item_str(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_ERR, SESS_ITEM_SID, sid);
    add_info_item_str(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_PERF, SESS_ITEM_SID, sid);
  }
  return result;
}

// Records how long the text took, counted from two stamps. With the begin at 400, the text sent at
// 1000 and the end at 3000, the values are 2000 and 2600 ms.
void mark_complete(synthesizer *object) {
  add_info_item_int(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_PERF, SESS_ITEM_PTLA,
                    static_cast<int>(since(object->text_sent_time)));
  add_info_item_int(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_PERF, SESS_ITEM_PSBSE,
                    static_cast<int>(since(object->begin_time)));
  add_info_item_int(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_ERR, SESS_ITEM_COMPLETION, 0);
  add_info_item_int(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_PERF, SESS_ITEM_COMPLETION, 1);
}

// The buffer itself stays allocated for the next text. With text_pending at 0, synth_audio_get
// refuses a network fetch until synth_text_put is called again.
void text_done(synthesizer *object) {
  object->text_length = 0;
  object->text_pending = 0;
  object->text_offset = 0;
}

// Can be called repeatedly: the cleared pointer makes the second call do nothing and lets
// take_audio start a new coder.
void release_coder(synthesizer *object) {
  if (object->coder != nullptr) AudioCodingFini(object->coder);
  object->coder = nullptr;
}

void set_ced(synthesizer *object, int ced) { snprintf(object->audio_info, sizeof object->audio_info, "ced=%d", ced); }

// The bytes a coded part may decode to. The factor per coded byte, and for Speex at least one
// whole frame per packet: a low bit rate packs a frame into fewer bytes than the factor assumes.
uint32_t decoded_capacity(const char *encoding, const void *data, uint32_t length) {
  static const struct {
    const char *name;
    uint32_t factor;
  } factors[] = {{"amr", 25}, {"amr-fx", 25}, {"amr-wb", 36}, {"amr-wb-fx", 36}, {"speex", 46}, {"speex-wb", 59}};
  // An encoding outside the table, raw included, keeps factor 1, which fits data that is copied
  // unchanged.
  uint32_t factor = 1;
  for (const auto &entry : factors) {
    if (isp_stricmp(encoding, entry.name) == 0) factor = entry.factor;
  }
  // Computed in 64 bits: 100,000,000 bytes at factor 59 is already more than 32 bits can hold.
  const uint64_t by_factor = static_cast<uint64_t>(length) * factor;
  uint32_t frame = 0;
  if (isp_stricmp(encoding, "speex") == 0) frame = k_narrow_frame_bytes;
  if (isp_stricmp(encoding, "speex-wb") == 0) frame = k_wide_frame_bytes;
  uint64_t packets = 0;
  const auto *bytes = static_cast<const unsigned char *>(data);
  // Walks packets made of a length byte and that many bytes. For "speex", 12 bytes holding two
  // packets of 5 give 12 * 46 = 552 by factor but 2 * 320 = 640 by frames, so 640 is returned. A
  // packet cut off by the end still counts, and other encodings skip the walk.
  for (uint32_t at = 0; frame != 0 && at < length; at += 1u + bytes[at]) ++packets;
  const uint64_t wanted = by_factor > packets * frame ? by_factor : packets * frame;
  // Clamped, because a plain cast would wrap to a small capacity.
  return wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted);
}

// What read_parts found in an answer. The pointers are obtained from the message, so
// synth_audio_get releases it only after take_audio has used them.
struct answer_parts {
  const void *audio = nullptr;
  uint32_t audio_length = 0;
  const char *encoding = nullptr;
};

// Copies the mark text up to the first zero byte or the end of the part, whichever comes first,
// since the part need not be terminated. The buffer is kept between answers and replaced only when
// the text does not fit.
void keep_mark_info(synthesizer *object, const mssp_content *part) {
  uint32_t length = 0;
  const auto *data = static_cast<const char *>(mssp_content_data(part, &length));
  uint32_t text_length = 0;
  while (text_length < length && data[text_length] != '\0') ++text_length;
  if (object->mark_info == nullptr || text_length + 1 > object->mark_capacity) {
    // The first buffer has the standard size if that is enough; otherwise twice the part length
    // plus one is taken, so a part of 3000 bytes gives 6002 and slightly longer ones that follow
    // fit too.
    const uint32_t capacity = object->mark_info == nullptr && text_length + 1 <= SYNTH_MARK_INFO_SIZE
                                  ? SYNTH_MARK_INFO_SIZE
                                  : (length + 1) * 2;
    char *made = static_cast<char *>(malloc(capacity));
    // The old buffer is freed only after the new one exists, so it survives a failed allocation.
    // The caller is not told, and the audio of the answer is still delivered.
    if (made == nullptr) {
      log_error("synth_audio_get| malloc mark info buffer failed.");
      return;
    }
    free(object->mark_info);
    object->mark_info = made;
    object->mark_capacity = capacity;
  }
  isp_memcpy(object->mark_info, data, text_length);
  object->mark_info[text_length] = '\0';
}

answer_parts read_parts(synthesizer *object, mssp_message *answer) {
  // Emptied rather than freed, so marks from the previous answer are not taken for those of this
  // one.
  if (object->mark_info != nullptr) object->mark_info[0] = '\0';
  answer_parts found;
  for (mssp_content *part = mssp_next_content(answer, nullptr); part != nullptr;
       part = mssp_next_content(answer, part)) {
    const char *type = mssp_content_type(part);
    if (type == nullptr) continue;
    // Compares prefixes, so a type with something after "binary/audio" matches as well. With
    // several audio parts the last one wins.
    if (isp_strncmp(type, "binary/audio", 12) == 0 || isp_strncmp(type, "binary/synth+", 13) == 0) {
      found.audio = mssp_content_data(part, &found.audio_length);
      found.encoding = mssp_content_encoding(part);
    } else if (isp_strncmp(type, "binary/markinfo", 15) == 0) {
      keep_mark_info(object, part);
    }
  }
  return found;
}

// Decodes (or copies) the audio part into a new audio block.
int take_audio(synthesizer *object, const answer_parts &parts) {
  ispmutex_acquire(object->resource->mutex, ISP_LOCK_TIMEOUT_MS);
  // Counts the coded bytes as received, before decoding.
  object->audio_received += static_cast<int>(parts.audio_length);
  ispmutex_release(object->resource->mutex);
  // Without an encoding neither the buffer size nor the decoder can be chosen.
  if (parts.encoding == nullptr || parts.encoding[0] == '\0') {
    log_error("synth_audio_get| there is no content-encoding param in audio content!");
    return MSC_ERR_INVALID_DATA;
  }
  char encoding[MSC_PARAM_NAME_SIZE];
  isp_strcpy(encoding, sizeof encoding, parts.encoding);
  // Cut as in start_coder, so that the capacity table and the "raw" test see the bare name.
  if (char *level = isp_strchr(encoding, ';'); level != nullptr) *level = '\0';
  // Ends the life of the block handed out by the previous call. The pointer is assigned again
  // right away, and is null if the allocation fails.
  speech_buf_free(object->audio);
  object->audio = speech_buf_init(decoded_capacity(encoding, parts.audio, parts.audio_length));
  if (object->audio == nullptr) {
    log_error("synth_audio_get| prepare buffer for synthetic speech failed!");
    return MSC_ERR_NO_BUFFER;
  }
  // Raw audio is copied as it is, and so is all audio in "dis" mode, whatever its encoding.
  if (isp_stricmp(encoding, "raw") != 0 && !mode_is(object, "dis")) {
    // A coder opened for "aue" or by an earlier block is used again, so decoding carries on from
    // one block to the next. Only without one does the answer's own encoding start it.
    if (object->coder == nullptr) {
      int result = AudioCodingStart(&object->coder, encoding, nullptr);
      if (result != MSC_OK) {
        log_error("synth_audio_get| calling AudioCodingStart function about \" %s \" failed, code is %d!", encoding,
                  result);
        return result;
      }
    }
    // Passed in as the room available and read back as the number of bytes written.
    uint32_t decoded = object->audio->capacity;
    int result = AudioCodingDecode(object->coder, parts.audio, parts.audio_length, object->audio->data, &decoded);
    if (result != MSC_OK) {
      log_error("synth_audio_get| calling decode function about \" %s \" failed, code is: %d!", encoding, result);
      return result;
    }
    object->audio->used = decoded;
  } else {
    int result = speech_data_in(object->audio, parts.audio, parts.audio_length);
    if (result != MSC_OK && !mode_is(object, "dis")) return result;
  }
  log_info("synth_audio_get| total %d bytes synthetic audio data got.", static_cast<int>(object->audio->used));
  return MSC_OK;
}

int read_ced(mssp_message *answer, int *ced) {
  int result = get_mssp_int_param(answer, "ced", ced);
  if (result != MSC_OK) log_error("synth_audio_get| there is no \"ced\" param in the answer!");
  return result;
}

// Session mode: "ofg" 1 is more audio, anything else the last of this text.
int finish_session_answer(synthesizer *object, mssp_message *answer, int ofg, int *status) {
  if (ofg == 1) {
    *status = SYNTH_STATUS_MORE;
    // Set by synth_text_put and cleared here, so the time to the first audio is recorded once per
    // text.
    if (object->first_audio) {
      add_info_item_int(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_PERF, SESS_ITEM_PTFA,
                        static_cast<int>(since(object->text_sent_time)));
      log_info("synth_audio_get| got first audio block.");
      append_info_descr(msc_session_records(), SESS_KIND_SYNTH, "1st audio.");
      object->first_audio = 0;
    }
  } else {
    mark_complete(object);
    append_info_descr(msc_session_records(), SESS_KIND_SYNTH, "last audio.");
    text_done(object);
    *status = SYNTH_STATUS_DONE;
    // The last block is already decoded, and the next text begins with a new coder.
    release_coder(object);
  }
  int ced = 0;
  // Status and audio are set by now, but a missing "ced" still makes the call return an error.
  int result = read_ced(answer, &ced);
  if (result == MSC_OK) set_ced(object, ced);
  return result;
}

// One-shot mode: the whole text, or in "stn" mode the piece the service says it has done.
int finish_one_shot_answer(synthesizer *object, mssp_message *answer, int *status) {
  // Each one-shot answer is decoded by itself, so the next piece of a "stn" text starts a new
  // coder.
  release_coder(object);
  if (!mode_is(object, "stn")) {
    text_done(object);
    *status = SYNTH_STATUS_DONE;
    return MSC_OK;
  }
  int ced = 0;
  int result = read_ced(answer, &ced);
  if (result != MSC_OK) return result;
  // "ced" counts within the piece just sent. With 600 bytes of text and offset 256, a ced of 200
  // moves the offset to 456 and more follows; a ced of 144 then reaches 600 and ends the text. The
  // sign is tested first because a negative value would turn huge in the cast.
  if (ced >= 0 && object->text_offset + static_cast<uint32_t>(ced) < object->text_length) {
    object->text_offset += static_cast<uint32_t>(ced);
    *status = SYNTH_STATUS_MORE;
  } else {
    if (ced < 0) {
      log_warning("synth_audio_get| incorrect \"cend\" param value: %d, the remaining text will be ignored!", ced);
    } else {
      log_info("synth_audio_get| text has been synthesized completely.");
    }
    text_done(object);
    *status = SYNTH_STATUS_DONE;
  }
  // While text remains, the caller is told the offset in the whole text, 456 in the case above,
  // not the count within the piece.
  set_ced(object, static_cast<int>(object->text_offset));
  return MSC_OK;
}

// Sends the fetch (session mode) or the text (one-shot mode) and parses the answer.
int fetch_answer(synthesizer *object, mssp_message **answer, int *ofg) {
  http_request_message *request = nullptr;
  int result = MSC_OK;
  if (object->session_mode) {
    msc_param_item *fetch = msc_param_item_new("cmd", "fch");
    if (fetch == nullptr) return MSC_ERR_NO_BUFFER;
    // A fetch carries just its command; the session is known from the key record that take_key
    // keeps up to date.
    result = synth_create_http_msg_for_sess(object, &request, &fetch, 1, 0);
    msc_param_item_release(fetch);
  } else {
    // There was no session begin in one-shot mode, so each text request carries the full session
    // parameters.
    result = synth_create_http_message(object, &request, object->params.items, object->params.count);
  }
  if (result != MSC_OK) return result;
  result = exchange(object, request);
  http_release_request_message(request);
  if (result == MSC_OK) result = parse_http_response_msg(object->reply, answer, object->resource->link);
  if (result != MSC_OK) return result;
  *ofg = SYNTH_STATUS_DONE;
  if (object->session_mode) {
    // Only session answers have "ofg". In one-shot mode it keeps the preset value for done, and
    // the text state decides whether more follows.
    result = get_mssp_int_param(*answer, "ofg", ofg);
    if (result != MSC_OK) log_error("synth_audio_get| there is no \"ofg\" param in the answer!");
    take_key(object, *answer);
  }
  return result;
}

}  // namespace

// Reads the parameters, makes the buffers, then opens the local session, the network session or
// both. An early return leaves what was made so far on the object, and synth_session_end frees it.
int synth_session_begin(synthesizer *object, const char *params) {
  int result = split_into(&object->params, params, "synth_session_begin");
  if (result == MSC_OK) result = take_params(object);
  if (result != MSC_OK) return result;
  add_info_item_str(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_ERR, SESS_ITEM_SUB, object->resource->subject);
  add_info_item_str(msc_session_records(), SESS_KIND_SYNTH, SESS_INFO_PERF, SESS_ITEM_SUB, object->resource->subject);

  object->text_capacity = static_cast<uint32_t>(config()->max_text_size);
  // One byte more than the capacity, for the terminator synth_text_put writes after a text of full
  // length.
  object->text = static_cast<char *>(malloc(object->text_capacity + 1));
  if (object->text == nullptr) {
    log_error("synth_session_begin| malloc buffer for text failed, the memory must be exhausted!");
    return MSC_ERR_NO_BUFFER;
  }
  object->text_length = 0;
  object->reply = http_new_response_message(SYNTH_REPLY_SIZE);
  if (object->reply == nullptr) {
    log_error("synth_session_begin| prepare buffer for http request message failed!");
    return MSC_ERR_NO_BUFFER;
  }
  object->resource->link->timeout = static_cast<uint32_t>(record()->timeout);

  const int svc = record()->svc_mode;
  if (svc != 0 || mode_is(object, "dis")) {
    log_info("synth_session_begin| init local tts.");
    int local_error = MSC_OK;
    // The local engine gets the caller's original parameter text, not the list take_params has
    // already thinned out.
    object->local = local_synth_session_begin(params, &local_error, nullptr);
    // With the network enabled and a mode other than 2, the local session is only an addition: its
    // error is not returned and the begin goes on to the network.
    if (svc == 2 || !object->net_enabled) {
      log_info("synth_session_begin| leave.");
      // A local session the local engine did not make is a failure, whatever code it gave.
      if (object->local == nullptr && local_error == MSC_OK) return MSC_ERR_NOT_ALLOWED;
      return local_error;
    }
  }
  if ((result = resolve_server()) != MSC_OK) return result;
  object->begin_time = isp_tick_ms();
  // One-shot mode sends nothing yet; its parameters wait in the object for the first audio
  // request.
  if (!object->session_mode) return MSC_OK;
  return begin_network_session(object);
}

// Stores the text and, in session mode, sends it at once. The previous audio block is freed first,
// so a pointer from synth_audio_get must not be used after this call.
int synth_text_put(synthesizer *object, const char *text, uint32_t length, const char *params) {
  speech_buf_free(object->audio);
  object->audio = nullptr;
  msc_params_release(&object->text_params);
  int result = split_into(&object->text_params, params, "synth_text_put");
  if (result != MSC_OK) return result;
  for (int i = 0; i < object->text_params.count; ++i) {
    // The first "ttp" wins. The item stays in the list, so it is also sent as a text parameter.
    if (named(object->text_params.items[i], "ttp")) {
      set_text_type(object->text_type, object->text_params.items[i]->value);
      break;
    }
  }
  if (length > object->text_capacity) {
    log_error("synth_text_put| leave, the size of synth-text reached defined maximal size!");
    return MSC_ERR_NO_BUFFER;
  }
  if (length == 0) {
    log_error("synth_text_put| leave, length of text is zero!");
    return MSC_ERR_NO_DATA;
  }
  isp_memcpy(object->text, text, length);
  // Exactly text_capacity bytes are accepted, and the terminator then takes the extra byte of the
  // buffer.
  object->text[length] = '\0';
  object->text_length = length;
  object->text_offset = 0;
  object->text_pending = 1;
  set_ced(object, 0);

  // A local text goes straight to the local engine. "dis" mode is excluded here and takes the
  // network path.
  if (!mode_is(object, "dis") && is_local(object)) {
    log_info("synth_text_put| use local tts.");
    return local_text_put(object->local, text, length);
  }
  if (object->session_mode) {
    msc_param_item *syn = msc_param_item_new("cmd", "syn");
    if (syn == nullptr) return MSC_ERR_NO_BUFFER;
    http_request_message *request = nullptr;
    result = synth_create_http_message(object, &request, &syn, 1);
    msc_param_item_release(syn);
    if (result != MSC_OK) return result;
    result = exchange(object, request);
    http_release_request_message(request);
    // Stamped after the exchange, so the time to the first audio does not include sending the
    // text.
    object->text_sent_time = isp_tick_ms();
    object->first_audio = 1;
    if (result != MSC_OK) return result;
    mssp_message *answer = nullptr;
    result = parse_http_response_msg(object->reply, &answer, object->resource->link);
    if (result != MSC_OK) {
      // The service did not accept the text, so there is nothing to fetch and synth_audio_get will
      // report no data.
      object->text_pending = 0;
      return result;
    }
    append_info_descr(msc_session_records(), SESS_KIND_SYNTH, "text sent.");
    take_key(object, answer);
    mssp_release_message(answer);
  } else {
    // Nothing is sent here in one-shot mode: synth_audio_get sends the text and gets its audio in
    // the same exchange.
    object->text_sent_time = isp_tick_ms();
    object->first_audio = 1;
  }
  object->text_pending = 1;
  return MSC_OK;
}

// Each network call makes one exchange and yields at most one block. The returned audio belongs to
// the object and lasts until the next block is taken, a new text is put or the session ends.
int synth_audio_get(synthesizer *object, const void **audio, uint32_t *length, int *status) {
  *audio = nullptr;
  *length = 0;
  if (is_local(object)) {
    unsigned int local_length = 0;
    int local_error = MSC_OK;
    *audio = local_audio_get(object->local, &local_length, status, &local_error);
    *length = local_length;
    set_ced(object, 0);
    return local_error;
  }
  if (!object->text_pending) {
    log_error("synth_audio_get| leave, there is no any text written to msc");
    append_info_descr(msc_session_records(), SESS_KIND_SYNTH, "no text.");
    return MSC_ERR_NO_DATA;
  }
  mssp_message *answer = nullptr;
  int ofg = SYNTH_STATUS_DONE;
  int result = fetch_answer(object, &answer, &ofg);
  if (result != MSC_OK) {
    // fetch_answer can fail after the answer was parsed, for example when "ofg" is missing, so the
    // message is released on this path too.
    mssp_release_message(answer);
    return result;
  }
  const answer_parts parts = read_parts(object, answer);
  if (parts.audio == nullptr) {
    // An answer without audio is an error while the service says more is coming. Otherwise it is a
    // normal end of the text, with null audio, length 0 and status done.
    if (ofg != SYNTH_STATUS_DONE) {
      log_error("synth_audio_get| there is no any audio data available in http response message!");
      mssp_release_message(answer);
      return MSC_ERR_NO_RESULT;
    }
    log_info("synth_audio_get| text has been synthesized completely.");
    mark_complete(object);
    text_done(object);
    release_coder(object);
    *status = SYNTH_STATUS_DONE;
    mssp_release_message(answer);
    return MSC_OK;
  }
  result = take_audio(object, parts);
  if (result == MSC_OK) {
    *audio = object->audio->data;
    *length = object->audio->used;
    result = object->session_mode ? finish_session_answer(object, answer, ofg, status)
                                  : finish_one_shot_answer(object, answer, status);
  }
  mssp_release_message(answer);
  return result;
}

int synth_session_end(synthesizer *object) {
  const int svc = record()->svc_mode;
  int result = MSC_OK;
  bool network = true;
  if (svc != 0 || mode_is(object, "dis")) {
    local_synth_session_end(object->local);
    object->local = nullptr;
    // Mirrors the test in synth_session_begin: the network part is closed only where the begin
    // would have gone on to it.
    network = !(svc == 2 || !object->net_enabled);
  }
  msc_resource *resource = object->resource;
  if (network) {
    const common_conf conf = synth_net_config();
    // Pending events go out before the session end, while the connection is still open.
    if (resource->item_count > 0) {
      http_request_message *events = nullptr;
      int sent = recog_create_event(resource, &events, &conf);
      if (sent == MSC_OK) sent = send_http_message(events, resource->link, &conf, counters_of(object));
      http_release_request_message(events);
      // A failed event is only logged; it neither stops the session end nor changes the returned
      // code.
      if (sent != MSC_OK) log_error("synth_session_end| leave, send http message failed, code is %d.", sent);
    }
    if (object->session_mode) {
      msc_param_item *sse = msc_param_item_new("cmd", "sse");
      http_request_message *request = nullptr;
      result = sse == nullptr ? MSC_ERR_NO_BUFFER : synth_create_http_msg_for_sess(object, &request, &sse, 1, 0);
      msc_param_item_release(sse);
      msc_params_release(&object->params);
      // The answer is awaited (within the transport's time-out): the disconnect below resets the
      // connection, and a reset drops a notice the service has not read yet.
      if (result == MSC_OK && object->reply != nullptr) result = exchange(object, request);
      http_release_request_message(request);
    }
    disconnect_server(resource->link);
    log_info(
        "synth_session_end| size of data uploaded by user: %d(bytes), downloaded by user: %d(bytes), effective "
        "data uploaded by user: %d(bytes), effective data downloaded by user: %d(bytes).",
        resource->bytes_sent, resource->bytes_received, resource->audio_bytes, object->audio_received);
    // Handed over after the last exchange, so the totals include the session end itself.
    msc_add_traffic(resource->bytes_sent, resource->bytes_received);
  }
  resource->session_id[0] = '\0';
  free(object->text);
  object->text = nullptr;
  object->text_length = 0;
  // Frees whatever a text that was not finished left behind; the cleared pointers keep a second
  // call from freeing it twice.
  release_coder(object);
  speech_buf_free(object->audio);
  object->audio = nullptr;
  http_release_response_message(object->reply);
  object->reply = nullptr;
  // The code of the "sse" request alone; one-shot and purely local sessions return 0.
  return result;
}

// Once a mark buffer exists it is preferred, even when empty; until then the "ced=" text is
// returned. The string belongs to the object, and a later synth_audio_get may overwrite or replace
// it.
const char *synth_audio_info(const synthesizer *object) {
  return object->mark_info != nullptr ? object->mark_info : object->audio_info;
}
