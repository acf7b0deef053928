// The recognizer's requests.
// Threads: see recog_messages.h. Locking: the resource's mutex around the key record and the
// message counter; the recognizer's lock (15000 ms) around the speech blocks.
#include "speech/engine/recog_messages.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_login.h"
#include "speech/engine/msc_recognizer.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_uid.h"
#include "speech/engine/mssp_message.h"
#include "speech/engine/sess_info.h"
#include "speech/engine/speech_buf.h"

namespace {

// Builds the requests a recognition session sends. An MSSP message is made from the caller's
// parameter items, grammars, login items, session records or buffered audio are added to it, and
// wrap() turns the whole into an HTTP request. The number of content parts added on the way
// decides between the plain and the multipart content type. The audio path assigns its sync id
// late and holds the recognizer's lock from reading the speech block until the block is reset, so
// audio stored meanwhile is not cleared unsent.
constexpr const char *k_text_plain = "text/plain";
constexpr const char *k_multipart = "multipart/mixed";

int set_text(mssp_message *message, const char *name, const char *value) {
  return mssp_set_param(message, name, value, static_cast<uint32_t>(isp_strlen(value)), nullptr);
}

// The login items of a session begin while the engine is not logged in.
int add_login_items(recognizer *object, mssp_message *message) {
  common_conf *record = &object->config->common;
  if (record->logged_in) return MSC_OK;
  read_uid(record);
  const char *items[][2] = {{"uid", record->uid}, {"usr", record->usr}, {"pwd", record->pwd_digest}};
  for (const auto &item : items) {
    // Empty fields are skipped: with only uid and pwd filled in, two parameters are sent and no
    // "usr" at all.
    if (item[1][0] == '\0') continue;
    int result = set_text(message, item[0], item[1]);
    if (result != MSC_OK) {
      log_error("recog_create_http_msg_for_sess| leave, set mssp parameter \"%s\" failed, code is %d!", item[0],
                result);
      return result;
    }
  }
  return set_login_params(message, record->leftover.items, record->leftover.count, "recog_create_http_msg_for_sess");
}

// One part per grammar record with a text. *parts counts the parts added.
int add_grammars(recognizer *object, mssp_message *message, const char *function, int *parts) {
  for (int i = 0; i < object->grammar_count; ++i) {
    const recog_grammar &grammar = object->grammars[i];
    // A grammar without text does not raise *parts, so a message whose grammars are all empty and
    // which gets no other part still goes out as plain text.
    if (grammar.text == nullptr || grammar.text[0] == '\0') continue;
    mssp_content *part = mssp_new_content(message, grammar.type, nullptr);
    if (part == nullptr) {
      log_error("%s| leave, create mssp content failed!", function);
      return MSC_ERR_NO_BUFFER;
    }
    int result = mssp_set_content_data(part, grammar.text, static_cast<uint32_t>(isp_strlen(grammar.text)), 1);
    if (result != MSC_OK) {
      log_error("%s| leave, add \"%s\" type data into mssp message content failed, code is %d\n.", function,
                grammar.type, result);
      return result;
    }
    // Counted only once the data is in. On a failure the callers give the message up, so the count
    // no longer matters there.
    ++*parts;
  }
  return MSC_OK;
}

int wrap(recognizer *object, mssp_message *message, const char *content_type, http_request_message **out) {
  // Works on a private copy, so the configuration's mutex is not held while the message is packed
  // and other threads may change the record meanwhile.
  const common_conf config = recog_net_config(object);
  const uint32_t size = mssp_packet_size(message);
  // The third argument is the packed size plus headroom: a packet of 5000 bytes asks for 6024.
  return build_http_message(message, out, size + RECOG_HTTP_EXTRA, content_type, &config);
}

bool encoder_runs(const recognizer *object) { return object->encode_running.load() != 0; }

// Waits for the encoding worker to code what is left once the utterance is closed.
int finish_encoding(recognizer *object) {
  // While the utterance is open the coded audio goes out in portions as it comes, so there is no
  // tail to wait for. Without a running worker or a queue nothing more will be coded.
  if (!object->utterance_closed.load() || !encoder_runs(object) || object->mngr == nullptr) return MSC_OK;
  object->encoding_end = 1;
  // Bounded by the transport's time-out: a worker that stopped on its own never sets the event.
  const uint32_t limit = static_cast<uint32_t>(object->config->common.timeout);
  // Loops on the flag and not on the event alone: a leftover signal wakes the wait early, finds
  // encoding_end still set and waits again.
  while (object->encoding_end.load() != 0 && encoder_runs(object)) {
    int result = ispevent_wait(object->encode_done, limit);
    if (result != MSC_OK) {
      log_error("recog_create_http_message| leave, waiting for encoding-completion failed, code is %d!", result);
      // The caller gets this code whatever the wait itself failed with; the original one is only
      // in the log.
      return MSC_ERR_THREAD;
    }
  }
  return MSC_OK;
}

}  // namespace

common_conf recog_net_config(const recognizer *object) {
  common_conf *record = &object->config->common;
  ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);
  common_conf copy = *record;
  ispmutex_release(record->mutex);
  // Changed in the copy only. The shared record keeps its own net type, which other sessions start
  // from.
  copy.net_type_id = object->net_type_id;
  return copy;
}

int recog_resolve_server(recognizer *object) {
  common_conf *record = &object->config->common;
  const int net = object->net_type_id;
  ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);
  int result = MSC_OK;
  // Test and lookup happen under one hold of the mutex, so callers of recog_net_config wait while
  // an address is being looked up. With net type 0 and no address the lookup runs; with 1, 2 or 4
  // it is skipped and the result is 0.
  if (record->server_addr[0] == '\0' && net != 1 && net != 2 && net != 4) result = get_ip_from_url(record);
  ispmutex_release(record->mutex);
  return result;
}

namespace {

int new_unnumbered_request(recognizer *object, msc_param_item *const *items, int count, mssp_message **out) {
  msc_resource *resource = object->resource;
  ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
  int result = create_simple_mssp_request(resource, out, items, count, 0);
  ispmutex_release(resource->mutex);
  return result;
}

// The next sync id goes only to a message that will be sent: the results wait for every id below
// theirs, so an id given to a message that is then dropped holds them back until the time-out.
void number_request(recognizer *object, mssp_message *message) {
  msc_resource *resource = object->resource;
  ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
  char counter[ISP_ITOA_SIZE];
  // The post-increment hands out the old value: at a count of 3 the message gets "3" and the next
  // one "4". It happens under the mutex because the worker and the caller's thread both number
  // messages. The id goes into the message's own key, not the resource's.
  mssp_set_key_field(&message->key, MSSP_KEY_SYNC, isp_itoa(resource->request_count++, counter, sizeof counter, 10));
  ispmutex_release(resource->mutex);
}

}  // namespace

int recog_new_request(recognizer *object, msc_param_item *const *items, int count, mssp_message **out) {
  int result = new_unnumbered_request(object, items, count, out);
  // A request that could not be created uses up no sync id.
  if (result == MSC_OK) number_request(object, *out);
  return result;
}

int recog_create_http_msg_for_sess(recognizer *object, http_request_message **out, msc_param_item *const *items,
                                   int count, int with_login) {
  mssp_message_owner message;
  int result = recog_new_request(object, items, count, &message.message);
  if (result == MSC_OK && with_login) result = add_login_items(object, message.message);
  if (result != MSC_OK) return result;
  int parts = 0;
  result = add_grammars(object, message.message, "recog_create_http_msg_for_sess", &parts);
  if (result != MSC_OK) return result;
  if (with_login) {
    int records = 0;
    package_sess_info(msc_engine()->info, SESS_KIND_RECOG, message.message, &records);
    parts += records;
    // Set only for the session begin, and after the session records were packed, since they can
    // turn a message without grammars into a multipart one.
    object->begin_multipart = parts > 0;
  }
  return wrap(object, message.message, parts > 0 ? k_multipart : k_text_plain, out);
}

int recog_create_http_message(recognizer *object, http_request_message **out, msc_param_item *const *items, int count) {
  if (out == nullptr) return MSC_ERR_INVALID_HANDLE;
  *out = nullptr;
  // Coding 0 keeps its audio in raw_block and has no encoder; the other codings are read from
  // coded_block.
  const bool raw = object->coding_index == 0;
  if (!raw) {
    // Done before the recognizer's lock is taken, so the lock is not held for a wait that can last
    // as long as the transport's time-out.
    int waited = finish_encoding(object);
    if (waited != MSC_OK) return waited;
  }
  mssp_message_owner message;
  int result = new_unnumbered_request(object, items, count, &message.message);
  int parts = 0;
  if (result == MSC_OK) result = add_grammars(object, message.message, "recog_create_http_message", &parts);
  if (result != MSC_OK) return result;

  ispmutex_acquire(object->lock, ISP_LOCK_TIMEOUT_MS);
  speech_block *block = raw ? object->raw_block : object->coded_block;
  const bool empty = block == nullptr || block->used == 0;
  if (empty) {
    log_verbose(raw ? "recog_create_http_message| speech buffer is empty!"
                    : "recog_create_http_message| no audio data in buffer for the moment!");
    // An empty buffer has three outcomes. One-shot mode fails, because its single request needs
    // audio. An open utterance in session mode returns success with *out null. A closed one goes
    // on and sends a request without an audio part.
    if (!object->session_mode) {
      ispmutex_release(object->lock);
      log_error("recog_create_http_message| leave, speech buffer is empty!");
      return MSC_ERR_NO_DATA;
    }
    if (!object->utterance_closed.load()) {
      ispmutex_release(object->lock);
      log_verbose(raw ? "recog_create_http_message| leave ok, raw audio buffer is empty!"
                      : "recog_create_http_message| leave ok, encode audio buffer is empty!");
      return MSC_OK;
    }
  } else {
    mssp_content *part =
        mssp_new_content(message.message, object->audio_format, audio_encoding_names[object->coding_index]);
    if (part == nullptr) {
      ispmutex_release(object->lock);
      log_error("recog_create_http_message| leave, create mssp content failed!");
      return MSC_ERR_NO_BUFFER;
    }
    result = mssp_set_content_data(part, block->data, block->used, 1);
    if (result != MSC_OK) {
      ispmutex_release(object->lock);
      log_error(
          "recog_create_http_message| leave, add raw-format audio data into mssp message content failed, code is %d\n.",
          result);
      return result;
    }
    ++parts;
  }
  // Has to be read before speech_buf_reset empties the block below.
  const uint32_t audio_bytes = empty ? 0 : block->used;
  // The empty-buffer exits and the failures of adding parts lie behind this point, so the id is
  // taken as late as possible; only the HTTP wrapping follows.
  number_request(object, message.message);
  result = wrap(object, message.message, parts > 0 ? k_multipart : k_text_plain, out);
  if (result == MSC_OK) {
    // Reached only when the request was built. If wrapping fails, the audio stays in the block and
    // goes with the next request.
    speech_buf_reset(object->raw_block);
    speech_buf_reset(object->coded_block);
    // The resource's mutex is taken inside the recognizer's lock here and in number_request above.
    // Code that takes them the other way round could deadlock with this.
    ispmutex_acquire(object->resource->mutex, ISP_LOCK_TIMEOUT_MS);
    object->resource->audio_bytes += static_cast<int>(audio_bytes);
    ispmutex_release(object->resource->mutex);
  }
  ispmutex_release(object->lock);
  return result;
}
