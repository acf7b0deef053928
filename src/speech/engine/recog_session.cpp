// The recognition session: begin, audio write, result fetch, upload and end.
// Threads: see recog_session.h. Locking: see msc_recognizer.h.
#include "speech/engine/recog_session.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_assist.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_exchange.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_net_type.h"
#include "speech/engine/msc_recognizer.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/mssp_message.h"
#include "speech/engine/recog_messages.h"
#include "speech/engine/recog_result.h"
#include "speech/engine/recog_workers.h"
#include "speech/engine/sess_info.h"
#include "speech/engine/speech_buf.h"
#include "speech/engine/vad.h"

#include <cstdlib>

namespace {

// Runs a recognition session for the calling thread. The begin settles coding, network and
// detector settings, prepares the buffers and, in session mode, queues the begin message and
// starts the sending worker. Audio then passes the optional detector into a speech block or the
// encoder's queue, and results come from the records the worker filed or, in one-shot mode, from
// one complete exchange made on the spot. Errors met by the worker reach the caller through
// pending_code, which is swapped out when read. The end stops the encoder before the sender, so
// that the last coded audio can still go out, and frees the buffers after both have left.
constexpr int k_coding_raw = 0;
// This coding has no encoder queue: what the detector puts out goes straight into the coded block.
constexpr int k_coding_feature = 7;

common_conf *record_of(recognizer *object) { return &object->config->common; }

bool named(const msc_param_item *item, const char *name) { return isp_stricmp(item->name, name) == 0; }

// Accepts whole numbers from -1 to 10. On anything else *level is left as it was, so the
// configured level stays in force.
bool is_level(const char *text, int *level) {
  if (text == nullptr || text[0] == '\0') return false;
  const char *digits = text[0] == '-' ? text + 1 : text;
  // Refuses a lone "-", which the loop below would let through.
  if (digits[0] < '0' || digits[0] > '9') return false;
  for (const char *p = digits; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  const int value = isp_atoi(text);
  if (value < -1 || value > 10) return false;
  *level = value;
  return true;
}

// Leaves a null hole in the list, which msc_params_compact closes afterwards. A value pointer read
// from the item before is invalid after this.
void drop(msc_param_item **slot) {
  msc_param_item_release(*slot);
  *slot = nullptr;
}

// Reads "name;level". The part after the semicolon is optional; without it the present level is
// kept.
int take_aue(recognizer *object, msc_param_item **slot) {
  char name[MSC_PARAM_NAME_SIZE];
  // Splitting writes a NUL into the text, so it works on a copy. The copy also outlives the item,
  // which is dropped before the name and level are used up.
  isp_strcpy(name, sizeof name, (*slot)->value);
  char *level_text = isp_strchr(name, ';');
  if (level_text != nullptr) *level_text++ = '\0';
  const int index = audio_encoding_index(name);
  drop(slot);
  if (index < 0) {
    log_error("recog_session_begin| invalid aue value!");
    // An unknown name is logged and ignored: the session goes on with the coding taken from the
    // configuration.
    return MSC_OK;
  }
  object->coding_index = index;
  is_level(level_text, &object->coding_level);
  // Only codings 1 to 6 need a coder, and level -1 turns coding off for them as well.
  if (index >= 1 && index <= 6 && object->coding_level != -1) {
    // A second "aue" in the list replaces the first, so the coder started for the earlier one is
    // finished before a new one is made.
    if (object->coder != nullptr) AudioCodingFini(object->coder);
    object->coder = nullptr;
    int result = AudioCodingStart(&object->coder, audio_encoding_names[index], nullptr);
    if (result != MSC_OK) {
      log_error("recog_session_begin| leave, invalid aue value");
      return result;
    }
  }
  return MSC_OK;
}

// Step 3 of the session begin: the names the session consumes. 0 or a code.
int take_params(recognizer *object) {
  // Without the detector its two parameters are not consumed here; they stay in the list and
  // travel to the server.
  const bool vad_on = object->config->vad_enable != 0;
  msc_param_list &list = object->params;
  for (int i = 0; i < list.count; ++i) {
    msc_param_item **slot = &list.items[i];
    msc_param_item *item = *slot;
    if (item == nullptr) continue;
    const char *value = item->value;
    if (named(item, "aue")) {
      if (int result = take_aue(object, slot); result != MSC_OK) return result;
    } else if (named(item, "auf")) {
      // "auf", "rst", "grt" and "ssm" are read but not dropped, so they also go out with the first
      // request. The dropped names below matter only on this side.
      isp_strncpy(object->audio_format, value, sizeof object->audio_format - 1);
    } else if (named(item, "rst")) {
      isp_strncpy(object->result_type, value, sizeof object->result_type - 1);
    } else if (named(item, "grt")) {
      isp_strcpy(object->grammar_type, sizeof object->grammar_type, "binary/grammar+");
      // The last argument is the room left after the prefix and the closing NUL; a longer value is
      // cut.
      isp_strncat(object->grammar_type, value, sizeof object->grammar_type - isp_strlen(object->grammar_type) - 1);
    } else if (named(item, "ssm")) {
      // Only "0" and "false", in upper or lower case, select one-shot mode. Another value such as
      // "no" means session mode.
      object->session_mode = !(isp_strcmp(value, "0") == 0 || isp_stricmp(value, "false") == 0);
    } else if (named(item, "sub")) {
      isp_strncpy(object->resource->subject, value, sizeof object->resource->subject - 1);
      drop(slot);
    } else if (named(item, "appid")) {
      mssp_set_key_field(object->resource->key, MSSP_KEY_APPID, value);
      drop(slot);
    } else if (named(item, "wap_proxy") || named(item, "net_type")) {
      char type[17];
      isp_strncpy(type, value, sizeof type - 1);
      object->net_type_id = net_type_from_name(type);
      drop(slot);
    } else if (named(item, "proxy_ip")) {
      // The call takes no recognizer, so the host is not tied to this session.
      net_type_set_custom_host(value);
      // Applies to the net type known at this point, so order counts: a "net_type" item later in
      // the list overrides it again.
      if (object->net_type_id == MSC_NET_TYPE_STANDARD) object->net_type_id = MSC_NET_TYPE_CUSTOM;
      drop(slot);
    } else if (named(item, "proxy_port")) {
      net_type_set_custom_port(isp_atoi(value));
      drop(slot);
    } else if (named(item, "net_enabled")) {
      // On for a non-zero number or a text beginning with "true": "1" and "true" enable, "0" and
      // "yes" disable. The comparison is case-sensitive.
      object->net_enabled = !(isp_atoi(value) == 0 && isp_strncmp(value, "true", 4) != 0);
      drop(slot);
    } else if (named(item, "extid")) {
      isp_strncpy(object->config->extid, value, sizeof object->config->extid - 1);
      drop(slot);
    } else if (vad_on && named(item, "vad_timeout")) {
      object->vad_begin_timeout = static_cast<uint32_t>(isp_atoi(value));
      drop(slot);
    } else if (vad_on && named(item, "vad_speech_tail")) {
      object->vad_speech_tail = static_cast<uint32_t>(isp_atoi(value));
      drop(slot);
    }
  }
  msc_params_compact(&list);
  return MSC_OK;
}

int append_param(msc_param_list *list, const char *name, const char *value) {
  // Checked before the item is made, so a full list leaves nothing to free.
  if (list->count >= MSC_MAX_PARAM_ITEMS) return MSC_ERR_OVERFLOW;
  msc_param_item *item = msc_param_item_new(name, value);
  if (item == nullptr) return MSC_ERR_NO_BUFFER;
  list->items[list->count++] = item;
  return MSC_OK;
}

int append_caller_params(recognizer *object, const char *params) {
  if (params == nullptr || params[0] == '\0') return MSC_OK;
  msc_param_list split{};
  if (msc_params_split(params, &split) != MSC_OK) {
    log_error("recog_session_begin| leave, split params string \"%s\" failed!", params);
    return MSC_ERR_INVALID_ARG;
  }
  for (int i = 0; i < split.count; ++i) {
    if (object->params.count >= MSC_MAX_PARAM_ITEMS) break;
    object->params.items[object->params.count++] = split.items[i];
    // The item now belongs to the recognizer's list. Without the null the release below would free
    // it there too. Items that found no room stay in split and are freed with it.
    split.items[i] = nullptr;
  }
  msc_params_release(&split);
  return MSC_OK;
}

void free_grammars(recognizer *object) {
  for (int i = 0; i < object->grammar_count; ++i) free(object->grammars[i].text);
  object->grammar_count = 0;
}

// Sets up one of three layouts: raw_block alone for raw audio, coded_block alone for coding 7 or
// level -1, and coded_block with a queue and a worker for the rest. store_audio picks its target
// by which of these pointers are set, so the two must be changed together.
int prepare_buffers(recognizer *object) {
  recog_conf *config = object->config;
  if (object->coding_index == k_coding_raw) {
    object->raw_block = speech_buf_init(static_cast<uint32_t>(config->max_audio_size));
    if (object->raw_block == nullptr) {
      log_error("recog_session_begin| leave, prepare buffer for speech failed!");
      return MSC_ERR_NO_BUFFER;
    }
    return MSC_OK;
  }
  object->coded_block = speech_buf_init(static_cast<uint32_t>(config->coded_buffer_size));
  if (object->coded_block == nullptr) {
    log_error("recog_session_begin| leave, prepare buffer for compressed data failed!");
    return MSC_ERR_NO_BUFFER;
  }
  if (object->coding_index == k_coding_feature || object->coding_level == -1) return MSC_OK;
  object->mngr = new_speech_mngr(config->block_count, static_cast<uint32_t>(config->coding_chunk_size));
  if (object->mngr == nullptr) {
    log_error("recog_session_begin| leave, prepare buffer for speech failed!");
    return MSC_ERR_NO_BUFFER;
  }
  // Set before the thread exists. Set afterwards, it could overwrite the zero of a worker that
  // ended at once, and wait_for_encoder would then not return.
  object->encode_running = 1;
  object->encode_thread = isp_thread_create(recog_encode_speech_worker, object);
  if (object->encode_thread == nullptr) {
    object->encode_running = 0;
    return MSC_ERR_THREAD;
  }
  return MSC_OK;
}

int start_session_messages(recognizer *object) {
  int result = append_param(&object->params, "cmd", "ssb");
  http_request_message *begin = nullptr;
  if (result == MSC_OK) {
    // The 1 asks for login items and session records, which belong only to the begin message.
    result = recog_create_http_msg_for_sess(object, &begin, object->params.items, object->params.count, 1);
  }
  if (result != MSC_OK) return result;
  msc_params_release(&object->params);  // the server has them now
  // The begin request has been built with these texts, and an audio message built later would add
  // them again as parts.
  free_grammars(object);
  // Queued before the worker starts, so the begin message is first in the list when the worker
  // looks.
  isp_list_push_back(object->send_list, reinterpret_cast<isp_list_item>(begin));
  object->send_running = 1;
  object->send_thread = isp_thread_create(recog_msg_send_recv_worker, object);
  if (object->send_thread == nullptr) {
    object->send_running = 0;
    return MSC_ERR_THREAD;
  }
  return MSC_OK;
}

int create_vad(recognizer *object) {
  object->vad_memory = malloc(VAD_BLOCK_SIZE + 8);
  if (object->vad_memory == nullptr) return MSC_ERR_NO_BUFFER;
  const vad_block block{object->vad_memory, VAD_BLOCK_SIZE + 8};
  // Looks for "8000" anywhere in the format text: "rate=8000" gives 8000, "rate=16000" gives
  // 16000, and so does a text without a rate.
  const int rate = isp_strstr(object->audio_format, "8000") != nullptr ? 8000 : 16000;
  int result = vad_create(&object->vad, &block, rate);
  if (result != 0) {
    // A null pointer means no detector to recog_audio_write and keeps recog_session_end from
    // destroying one that was not made.
    object->vad = nullptr;
    log_error("recog_session_begin| leave, create vad instance failed, err = %d.", result);
    return MSC_ERR_CREATE_INSTANCE;
  }
  vad_set_param(object->vad, VAD_PARAM_ENABLE, 1);
  // These two times are defaults from the session begin unless the caller's parameters replaced
  // them, so the detector has to be created after the parameters are read.
  vad_set_param(object->vad, VAD_PARAM_BEGIN_TIMEOUT, object->vad_begin_timeout);
  vad_set_param(object->vad, VAD_PARAM_END_TAIL, object->vad_speech_tail);
  vad_set_param(object->vad, VAD_PARAM_ENERGY_METHOD, 1);
  vad_set_param(object->vad, VAD_PARAM_MODEL_CHECK, 0);
  return MSC_OK;
}

// ---------------------------------------------------------------- audio

// The worker files the server's code just before it marks the begin as failed, so a call that came
// in between may have handed the code over already: then only 10112 is left, never success.
int hand_over_begin_failure(recognizer *object, const char *line) {
  log_error("%s", line);
  // The swap leaves MSC_ERR_INVALID_HANDLE behind: the first call returns the code the worker
  // filed, and calls after it return MSC_ERR_INVALID_HANDLE.
  const int pending = object->pending_code.exchange(MSC_ERR_INVALID_HANDLE);
  return pending != MSC_OK ? pending : MSC_ERR_INVALID_HANDLE;
}

void start_utterance(recognizer *object, int *epStatus, int *recStatus) {
  ispmutex_acquire(object->lock, ISP_LOCK_TIMEOUT_MS);
  speech_buf_reset(object->raw_block);
  speech_buf_reset(object->coded_block);
  ispmutex_release(object->lock);
  reset_mngr(object->mngr);
  // Drops unread results of the previous utterance but not the seen ids, because the sync ids go
  // on counting across utterances.
  recog_results_clear(object->results);
  object->first_block = 1;
  object->speech_present = 1;
  object->speech_written = 0;
  object->audio_status = 0;
  object->outstanding = 0;
  object->results_complete = 0;
  object->last_block_sent = 0;
  object->server_eps = 0;
  object->completion_status = 10;
  *epStatus = 0;
  *recStatus = 10;
  if (object->vad != nullptr) vad_reset(object->vad);
  object->utterance_closed = 0;  // last: the worker may stream from here on
}

// Puts audio where the session's coding wants it: the raw or coded block, or the encoder's queue.
int store_audio(recognizer *object, const void *data, uint32_t length) {
  // A write may carry only a status and no data, so an empty one is a success and touches no
  // buffer.
  if (length == 0) return MSC_OK;
  // raw_block exists only for raw coding. With no queue either, the bytes are already in the form
  // to be sent and go to coded_block.
  if (object->raw_block != nullptr || object->mngr == nullptr) {
    speech_block *block = object->raw_block != nullptr ? object->raw_block : object->coded_block;
    ispmutex_acquire(object->lock, ISP_LOCK_TIMEOUT_MS);
    int result = speech_data_in(block, data, length);
    ispmutex_release(object->lock);
    return result;
  }
  return data_in_mngr(object->mngr, data, length);
}

int audio_failed(recognizer *object, int code, int *epStatus) {
  // With status 4 later writes return early with the end point reported, until a final result sets
  // the status back to 0.
  object->audio_status = 4;
  *epStatus = 3;
  log_error("recog_audio_write| leave, error occurred in writing audio data, code is %d!", code);
  return code;
}

void set_volume(recognizer *object, int level) {
  ispmutex_acquire(object->resource->mutex, ISP_LOCK_TIMEOUT_MS);
  object->resource->volume = level;
  ispmutex_release(object->resource->mutex);
}

// Step 5: the detector decides what is speech. 0, 10118 no speech, or a storing failure.
int write_through_vad(recognizer *object, const int16_t *samples, uint32_t count, int audioStatus, int *epStatus) {
  // The detector's output form has to match where store_audio puts it: for coding 7 that is
  // coded_block, with no encoder in between.
  const int mode = object->coding_index == k_coding_feature ? 2 : 0;
  uint32_t done = 0;
  while (done < count && object->audio_status.load() != 4) {
    const uint32_t step = count - done < RECOG_VAD_STEP_SAMPLES ? count - done : RECOG_VAD_STEP_SAMPLES;
    int level = 0;
    vad_append_audio(object->vad, samples + done, static_cast<int>(step), &level);
    set_volume(object, level);
    done += step;
    // The detector is told of the end only after the last step of the last write. An earlier call
    // would end the input with samples still to come.
    if (audioStatus == 4 && done >= count) vad_end_input(object->vad);
    const void *out = nullptr;
    int out_length = 0;
    int status = -1;
    const int result = vad_process(object->vad, mode, &out, &out_length, &status);
    if (result == 2 || result == 4) {
      object->audio_status = 4;
      *epStatus = 3;
      break;
    }
    if (result == 7) continue;
    // speech_written lets the front point be reported once per utterance. It also opens
    // recog_get_result, which refuses to work before some audio was stored.
    if (out_length > 0 && object->speech_written.load() == 0) {
      log_info("recog_audio_write| front point of speech input has been detected!");
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "front point!");
      object->speech_written = 1;
      object->audio_status = 1;
      *epStatus = 1;
    } else if (status == VAD_STATUS_END) {
      log_info("recog_audio_write| end point of speech input has been detected!");
      append_info_descr(msc_session_records(), SESS_KIND_RECOG, "end point.");
      *epStatus = 3;
    } else if (status == VAD_STATUS_NO_SPEECH) {
      log_error("recog_audio_write| leave, no speech detected!");
      // Either of these two fields alone makes later writes stop at the check in
      // recog_audio_write.
      object->speech_present = 0;
      object->audio_status = 4;
      *epStatus = 3;
      return MSC_ERR_NO_DATA;
    }
    // The first output of the detector is stored in the same pass that reports the front point, so
    // the start of the speech is kept.
    if (out_length > 0) {
      int stored = store_audio(object, out, static_cast<uint32_t>(out_length));
      if (stored != MSC_OK) return audio_failed(object, stored, epStatus);
    }
    // The end point's audio is stored before the worker may take the input as over.
    if (status == VAD_STATUS_END) object->audio_status = 4;
  }
  return MSC_OK;
}

// ---------------------------------------------------------------- one-shot fetch

int fetch_once(recognizer *object, const char **text, int *status) {
  // Must come before the request is built: finish_encoding waits for the encoder's last audio only
  // when the utterance is closed.
  object->utterance_closed = 1;
  int result = recog_resolve_server(object);
  if (result != MSC_OK) {
    log_error("recog_get_result| leave, get server ip from server url failed, code is %d.", result);
    return result;
  }
  http_request_message *request = nullptr;
  // One-shot mode sends no begin message, so the parameters kept since the session begin travel
  // with the audio.
  result = recog_create_http_message(object, &request, object->params.items, object->params.count);
  if (result != MSC_OK || request == nullptr) {
    log_error("recog_get_result| leave, create http message failed.");
    // A success without a request still has nothing to send, so it is turned into an error here.
    return result != MSC_OK ? result : MSC_ERR_NO_DATA;
  }
  http_response_message *reply = http_new_response_message(RECOG_REPLY_SIZE);
  if (reply == nullptr) {
    http_release_request_message(request);
    log_error("recog_get_result| leave, prepare buffer for http request message failed!");
    return MSC_ERR_NO_BUFFER;
  }
  const common_conf config = recog_net_config(object);
  msc_resource *resource = object->resource;
  int sent = 0;
  int received = 0;
  result = send_recv_http_message(request, reply, resource->link, &config, traffic_counters{&sent, &received}, nullptr);
  http_release_request_message(request);
  ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
  // Added before the result is looked at, so an exchange that failed halfway still counts the
  // bytes it reported.
  resource->bytes_sent += sent;
  resource->bytes_received += received;
  ispmutex_release(resource->mutex);
  mssp_message *message = nullptr;
  isr_result *record = nullptr;
  if (result != MSC_OK) {
    log_error("recog_get_result| leave, send or recv http message failed.");
  } else if ((result = parse_http_response_msg(reply, &message, resource->link)) != MSC_OK) {
    log_error("recog_get_result| leave, parse http response message failed.");
  } else {
    // Starts from the stored value because the parser writes it only when the reply has an integer
    // "rcs"; otherwise the old status is put back unchanged.
    int completion = object->completion_status.load();
    result = recog_parse_isr_rslt(message, &completion, &record);
    object->completion_status = completion;
    if (result != MSC_OK) {
      log_error("recog_get_result| leave, get isr/iat result string from mssp response message failed, code is %d.",
                result);
    } else if (record == nullptr) {
      log_error("recog_get_result| leave, there is no any isr/iat result string in message.");
      result = MSC_ERR_NO_RESULT;
    }
  }
  // The record holds its own copy of the text, so it outlives the message and the reply.
  mssp_release_message(message);
  http_release_response_message(reply);
  // Without a record the result is an error code by now, as the success case was changed to
  // MSC_ERR_NO_RESULT above.
  if (record == nullptr) return result;
  object->result_bytes += static_cast<int>(record->text_length);
  // The recognizer owns the record and *text points into it, so the text is valid until the next
  // recog_get_result releases it.
  object->current = record;
  *status = record->status;
  *text = record->text;
  // Status 5 ends the utterance. With audio_status at 0 and the utterance closed, the next write
  // starts a new one.
  if (record->status == 5) object->audio_status = 0;
  return MSC_OK;
}

// Polls a condition in 50 ms steps for at most limit_ms.
template <typename Condition>
bool wait_for(Condition condition, uint32_t limit_ms) {
  const uint32_t start = isp_tick_ms();
  // The condition is tested before the time: one that already holds costs no sleep, and a limit of
  // 0 still tests once. A wait can overrun its limit by about one polling step.
  while (!condition()) {
    if (isp_tick_ms() - start >= limit_ms) return false;
    isp_sleep_ms(RECOG_POLL_MS);
  }
  return true;
}

bool blocks_empty(recognizer *object) {
  ispmutex_acquire(object->lock, ISP_LOCK_TIMEOUT_MS);
  // A missing block counts as empty, since a session has a raw block or a coded one but not both.
  const bool empty = (object->raw_block == nullptr || object->raw_block->used == 0) &&
                     (object->coded_block == nullptr || object->coded_block->used == 0);
  ispmutex_release(object->lock);
  return empty;
}

void wait_for_encoder(recognizer *object) {
  // There is no time limit here: the call returns once the worker has cleared encode_running, or
  // at once when no worker was started.
  object->encode_stop = 1;
  while (object->encode_running.load() != 0) isp_sleep_ms(RECOG_POLL_MS);
  isp_thread_destroy(object->encode_thread);
  object->encode_thread = nullptr;
}

// The worker gets the transport's time-out to send what is queued; then the transport is told
// to give up and the worker always leaves.
void wait_for_sender(recognizer *object) {
  object->send_stop = 1;
  const uint32_t limit = static_cast<uint32_t>(record_of(object)->timeout);
  if (!wait_for([object] { return object->send_running.load() == 0; }, limit)) {
    recog_abort_transport(object);
    while (object->send_running.load() != 0) isp_sleep_ms(RECOG_POLL_MS);
  }
  // Reached only with send_running at 0, so the thread is no longer working on the recognizer when
  // its handle goes.
  isp_thread_destroy(object->send_thread);
  object->send_thread = nullptr;
}

void queue_session_end(recognizer *object) {
  // The item lives on the stack and its value is a literal, so it must not be released or written
  // to like the items of a parameter list.
  msc_param_item cmd{"cmd", const_cast<char *>("sse")};
  msc_param_item *items[1] = {&cmd};
  http_request_message *end = nullptr;
  msc_params_release(&object->params);
  if (recog_create_http_msg_for_sess(object, &end, items, 1, 0) != MSC_OK) {
    log_error("recog_session_end| leave, create http message failed.");
    return;
  }
  object->state = RECOG_STATE_ENDING;
  const uint32_t limit = static_cast<uint32_t>(record_of(object)->timeout);
  // The end message has to be the last one, so both the queued requests and the audio not yet
  // turned into a request must be gone first.
  if (!wait_for([object] { return recog_send_list_empty(object) && blocks_empty(object); }, limit)) {
    // Running out of time is only logged; the end message is queued all the same.
    log_warning("recog_session_end| the queued messages were not sent within %u ms.", limit);
  }
  // Set before the message is in the list, so a worker that picks it up already finds this state.
  object->state = RECOG_STATE_END_QUEUED;
  isp_list_push_back(object->send_list, reinterpret_cast<isp_list_item>(end));
}

void queue_events(recognizer *object) {
  // Events go out only in an open session. One whose begin failed or was not answered skips them.
  if (object->resource->item_count == 0 || object->state.load() != RECOG_STATE_OPEN) return;
  http_request_message *events = nullptr;
  const common_conf config = recog_net_config(object);
  if (recog_create_event(object->resource, &events, &config) != MSC_OK) return;
  if (object->session_mode) {
    // The list takes the request over, so this path must not release it. The one-shot path below
    // sends it on the calling thread and releases it itself.
    isp_list_push_back(object->send_list, reinterpret_cast<isp_list_item>(events));
    return;
  }
  int result = recog_send(object, events);
  // Logged only: losing the events does not keep the session from ending.
  if (result != MSC_OK) log_error("recog_session_end| leave, send http message failed, code is %d.", result);
  http_release_request_message(events);
}

}  // namespace

int recog_session_begin(recognizer *object, const char *grammarList, const char *params) {
  if (object == nullptr || msc_engine()->recog == nullptr) return MSC_ERR_INVALID_HANDLE;
  object->config = msc_engine()->recog;
  common_conf *record = record_of(object);
  object->coding_index = audio_encoding_index(object->config->audio_coding);
  // A coding name in the configuration that the table does not know falls back to index 6.
  if (object->coding_index < 0) object->coding_index = 6;
  object->coding_level = object->config->coding_level;
  // Defaults. They have to be set before take_params, which may overwrite them with the caller's
  // values; the same goes for grammar_type further down.
  object->vad_begin_timeout = RECOG_VAD_BEGIN_TIMEOUT_MS;
  object->vad_speech_tail = RECOG_VAD_SPEECH_TAIL_MS;
  ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);  // the best-server worker writes these
  object->net_type_id = record->net_type_id;
  object->net_enabled = record->server_resolved;
  ispmutex_release(record->mutex);
  object->resource->link->timeout = static_cast<uint32_t>(record->timeout);
  if (record->search_best_url) mast_wakeup();
  log_info("resume assist thread...");
  mast_resume();
  isp_strcpy(object->grammar_type, sizeof object->grammar_type, "binary/grammar+uri-list");

  int result = append_caller_params(object, params);
  if (result == MSC_OK) result = take_params(object);
  if (result != MSC_OK) return result;
  // Comes after the parameters are read but before buffers, messages and workers, so a session
  // with this mode gets none of them.
  if (record->svc_mode == 2) {
    log_info("recog_session_begin| leave, use local asr engine to recognize.");
    return MSC_OK;
  }
  add_info_item_str(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_ERR, SESS_ITEM_SUB, object->resource->subject);
  add_info_item_str(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_PERF, SESS_ITEM_SUB, object->resource->subject);
  char aue[MSC_PARAM_NAME_SIZE];
  isp_strcpy(aue, sizeof aue, audio_encoding_names[object->coding_index]);
  // Coding 7 also names its level: level 3 appends ";3" to the coding's name.
  if (object->coding_index == k_coding_feature) {
    char level[ISP_ITOA_SIZE];
    isp_strncat(aue, ";", sizeof aue - isp_strlen(aue) - 1);
    isp_strncat(aue, isp_itoa(object->coding_level, level, sizeof level, 10), sizeof aue - isp_strlen(aue) - 1);
  }
  // take_aue removed the caller's own item, so the server is told the coding really in use,
  // including one that came from the configuration.
  if ((result = append_param(&object->params, "aue", aue)) != MSC_OK) return result;
  if (grammarList != nullptr && grammarList[0] != '\0') {
    recog_grammar &grammar = object->grammars[object->grammar_count];
    grammar.text = isp_strdup(grammarList);
    if (grammar.text == nullptr) return MSC_ERR_NO_BUFFER;
    isp_strcpy(grammar.type, sizeof grammar.type, object->grammar_type);
    // Raised only after the record is complete, so a failed copy leaves no grammar without text in
    // the count.
    ++object->grammar_count;
  }
  // The buffers must exist before the sending worker starts, since that worker builds requests
  // from them.
  if ((result = prepare_buffers(object)) != MSC_OK) return result;
  if (object->session_mode) {
    if ((result = start_session_messages(object)) != MSC_OK) return result;
  } else {
    object->state = RECOG_STATE_OPEN;
  }
  // Needs the audio format and times read above. Workers may be running by now; after a failure
  // here, stopping them is left to recog_session_end.
  if (object->config->vad_enable) return create_vad(object);
  return MSC_OK;
}

int recog_audio_write(recognizer *object, const void *data, uint32_t length, int audioStatus, int *epStatus,
                      int *recStatus) {
  // Both conditions are needed. A closed utterance whose final result was not fetched has
  // audio_status 4, so a write then falls through to the check below instead of wiping the pending
  // results.
  if (object->utterance_closed.load() != 0 && object->audio_status.load() == 0) {
    start_utterance(object, epStatus, recStatus);
  }
  if (object->state.load() == RECOG_STATE_BEGIN_FAILED) {
    return hand_over_begin_failure(object, "recog_audio_write| leave, session-begin request to server failed.");
  }
  if (object->audio_status.load() == 4 || object->speech_present.load() == 0) {
    *epStatus = 3;
    log_info("recog_audio_write| leave, end point of speech input had been detected!");
    return MSC_OK;
  }
  // Null data may still carry audioStatus 4, so the last call can close the input without audio.
  if (data == nullptr) length = 0;
  // Level -1 stores the caller's bytes as they are, past both detector and encoder.
  if (object->vad == nullptr || object->coding_level == -1) {
    int result = store_audio(object, data, length);
    if (result != MSC_OK) return audio_failed(object, result, epStatus);
    if (length > 0) object->speech_written = 1;
    // Set after the audio is stored, so a reader that sees the input as over also finds its last
    // audio in place.
    object->audio_status = audioStatus;
  } else {
    // The length is in bytes and the detector counts 16-bit samples: 640 bytes are 320 samples,
    // and an odd last byte is ignored.
    int result = write_through_vad(object, static_cast<const int16_t *>(data), length / 2, audioStatus, epStatus);
    if (result != MSC_OK) return result;
    if (audioStatus == 4) object->audio_status = 4;
  }
  if (object->session_mode) {
    *recStatus = recog_results_empty(object->results) ? 2 : 0;
    // Without a local detector the end point is the one kept in server_eps; with one, *epStatus
    // was set above where something was found.
    if (object->vad == nullptr) *epStatus = object->server_eps.load();
    log_verbose("recog_audio_write| leave, session mode ok.");
    // Reads and clears in one step, so an error of the worker is reported once and one filed at
    // the same moment is not lost.
    return object->pending_code.exchange(MSC_OK);
  }
  if (audioStatus == 4) {
    // Closing the utterance is what later makes the request builder wait for the encoder to
    // finish.
    object->utterance_closed = 1;
    *epStatus = 3;
    *recStatus = 5;
    log_verbose("recog_audio_write| leave, last mode ok.");
  } else {
    *epStatus = 1;
    *recStatus = 2;
    log_verbose("recog_audio_write| leave, normal mode ok.");
  }
  return MSC_OK;
}

int recog_get_result(recognizer *object, uint32_t waitTime, const char **text, int *status) {
  (void)waitTime;  // accepted; the fetch never waits
  *text = nullptr;
  if (object->state.load() == RECOG_STATE_BEGIN_FAILED) {
    return hand_over_begin_failure(object, "recog_get_result| leave, session-begin request to server failed.");
  }
  if (object->speech_written.load() == 0) {
    log_error("recog_get_result| leave, no any audio data written to msc.");
    append_info_descr(msc_session_records(), SESS_KIND_RECOG, "no audio.");
    return MSC_ERR_NO_DATA;
  }
  // Invalidates the text returned by the previous call, even when this call finds no new result.
  release_isr_result(object->current);
  object->current = nullptr;
  // Without a net type results are handed out as they stand in the list, with no wait for missing
  // ids.
  const bool wait_for_gaps = object->net_type_id != MSC_NET_TYPE_NONE;
  const auto hold_limit = static_cast<uint32_t>(record_of(object)->timeout);
  if (isr_result *record = recog_results_take(object->results, wait_for_gaps, isp_tick_ms(), hold_limit)) {
    object->current = record;
    *status = record->status;
    *text = record->text;
    // Lets the next write start a new utterance, as after a one-shot fetch.
    if (record->status == 5) object->audio_status = 0;
    return MSC_OK;
  }
  if (object->session_mode) {
    *status = 2;
    // Nothing is ready: status 2 goes with success, or with an error the worker has filed in the
    // meantime.
    return object->pending_code.exchange(MSC_OK);
  }
  return fetch_once(object, text, status);
}

int recog_upload_data(recognizer *object, const char *dataName, const void *data, uint32_t dataLen, const char *params,
                      const char **id) {
  if (!object->session_mode) {
    log_error("recog_upload_data| leave, uploading data should be called in session mode!");
    return MSC_ERR_NOT_ALLOWED;
  }
  const uint32_t limit = static_cast<uint32_t>(record_of(object)->timeout);
  // The upload waits until the session begin has been settled one way or the other. This wait and
  // the one for the reply each have the full limit.
  if (!wait_for([object] { return object->state.load() != RECOG_STATE_BEGUN; }, limit)) return MSC_ERR_TIMEOUT;
  if (object->state.load() == RECOG_STATE_BEGIN_FAILED) {
    return hand_over_begin_failure(object, "recog_upload_data| leave, session-begin request to server failed.");
  }
  msc_param_list list{};
  if (msc_params_split(params, &list) != MSC_OK) return MSC_ERR_INVALID_ARG;
  char type[MSSP_TYPE_SIZE] = "binary/userdata+";
  for (int i = 0; i < list.count; ++i) {
    if (isp_stricmp(list.items[i]->name, "dtt") != 0) continue;
    // A "dtt" of "abc" gives "binary/userdata+abc". The length argument leaves room for the
    // closing NUL, so a long value is cut.
    isp_strncat(type, list.items[i]->value, sizeof type - isp_strlen(type) - 1);
    drop(&list.items[i]);
  }
  // Closes the holes left by drop, so the request is made from a list without null entries.
  msc_params_compact(&list);
  mssp_message *message = nullptr;
  int result = recog_new_request(object, list.items, list.count, &message);
  msc_params_release(&list);
  // From here each step runs only if the one before succeeded, so a failure falls through to the
  // common release of the message.
  if (result == MSC_OK) result = mssp_set_param(message, "cmd", "uup", 3, nullptr);
  if (result == MSC_OK) {
    result = mssp_set_param(message, "udn", dataName, static_cast<uint32_t>(isp_strlen(dataName)), nullptr);
  }
  mssp_content *part = result == MSC_OK ? mssp_new_content(message, type, nullptr) : nullptr;
  if (result == MSC_OK && part == nullptr) result = MSC_ERR_NO_BUFFER;
  if (result == MSC_OK) result = mssp_set_content_data(part, data, dataLen, 1);
  http_request_message *request = nullptr;
  if (result == MSC_OK) {
    const common_conf config = recog_net_config(object);
    const uint32_t size = mssp_packet_size(message);
    result = build_http_message(message, &request, size + RECOG_HTTP_EXTRA, "multipart/mixed", &config);
  }
  mssp_release_message(message);
  if (result != MSC_OK) return result;

  ispevent_wait(object->upload_event, 0);  // an id that arrived unasked is not this upload's
  // The id handed out by an earlier upload points to this same buffer and is overwritten from here
  // on.
  object->upload_id[0] = '\0';
  // Set before sending, because the reply can be handled by the worker before recog_send returns.
  object->awaiting_upload = 1;
  result = recog_send(object, request);
  http_release_request_message(request);
  if (result != MSC_OK) {
    object->awaiting_upload = 0;
    log_error("recog_upload_data| leave, send http message failed, code is %d!", result);
    return result;
  }
  result = ispevent_wait(object->upload_event, limit);
  object->awaiting_upload = 0;
  if (result != MSC_OK) return result;
  // The event can also follow a reply that carried an error, so the pending code decides whether
  // upload_id may be handed out.
  if (int pending = object->pending_code.exchange(MSC_OK); pending != MSC_OK) {
    log_error("recog_upload_data| leave, upload grammar failed, code is %d!", pending);
    return pending;
  }
  *id = object->upload_id;
  add_info_item_int(msc_session_records(), SESS_KIND_RECOG, SESS_INFO_ERR, SESS_ITEM_COMPLETION, 0);
  return MSC_OK;
}

int recog_session_end(recognizer *object) {
  int begun = RECOG_STATE_BEGUN;
  // Changes the state only if the begin is still unanswered. An open or failed session keeps its
  // state, which the next steps test.
  object->state.compare_exchange_strong(begun, RECOG_STATE_ENDING);
  // First of the two workers to stop: what it codes last has to be in the block while the sender
  // still runs.
  wait_for_encoder(object);
  // Comes before the end message, since events are sent only while the state is open and the
  // server should get them within the session.
  queue_events(object);
  if (object->session_mode && object->state.load() == RECOG_STATE_OPEN) queue_session_end(object);
  wait_for_sender(object);
  // Only after the sender has left, as it uses the same link.
  disconnect_server(object->resource->link);
  if (object->vad != nullptr) vad_destroy(object->vad);
  object->vad = nullptr;
  // The detector was created inside this memory, so it is destroyed first.
  free(object->vad_memory);
  object->vad_memory = nullptr;

  msc_resource *resource = object->resource;
  log_info(
      "recog_session_end| size of data uploaded by user: %d(bytes), downloaded by user: %d(bytes), effective data "
      "uploaded by user: %d(bytes), effective data downloaded by user: %d(bytes).",
      resource->bytes_sent, resource->bytes_received, resource->audio_bytes, object->result_bytes.load());
  // Both workers are gone, so the counters no longer change and the totals are final.
  msc_add_traffic(resource->bytes_sent, resource->bytes_received);
  // Freed only now that neither worker can reach the blocks or the queue.
  speech_buf_free(object->raw_block);
  speech_buf_free(object->coded_block);
  release_speech_mngr(object->mngr);
  object->raw_block = object->coded_block = nullptr;
  object->mngr = nullptr;
  resource->session_id[0] = '\0';
  return MSC_OK;
}
