// The synthesizer's requests and the relocation of a session begin.
// Threads: see synth_messages.h. Locking: see synth_messages.h.
#include "speech/engine/synth_messages.h"

#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_login.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_synthesizer.h"
#include "speech/engine/msc_uid.h"
#include "speech/engine/mssp_message.h"
#include "speech/engine/sess_info.h"

namespace {

constexpr const char *k_text_plain = "text/plain";
constexpr const char *k_multipart = "multipart/mixed";

// The length is taken with isp_strlen, so value must be a terminated string. A failure is logged
// here under the caller's name, which lets callers simply return the code.
int set_text(mssp_message *message, const char *name, const char *value, const char *function) {
  int result = mssp_set_param(message, name, value, static_cast<uint32_t>(isp_strlen(value)), nullptr);
  if (result != MSC_OK) log_error("%s| leave, set mssp parameter \"%s\" failed, code is %d!", function, name, result);
  return result;
}

// The login items of a session begin while the engine is not logged in.
int add_login_items(mssp_message *message) {
  common_conf *record = msc_conf_of(MSC_KIND_SYNTH);
  // A logged-in engine adds nothing, so the session begin goes out with just its own items.
  if (record->logged_in) return MSC_OK;
  read_uid(record);
  const char *items[][2] = {{"uid", record->uid}, {"usr", record->usr}, {"pwd", record->pwd_digest}};
  for (const auto &item : items) {
    if (item[1][0] == '\0') continue;  // a zero-length value is refused by the message layer
    int result = set_text(message, item[0], item[1], "synth_create_http_msg_for_sess");
    if (result != MSC_OK) return result;
  }
  return set_login_params(message, record->leftover.items, record->leftover.count, "synth_create_http_msg_for_sess");
}

// A request of the session with the items, numbered with the resource's request counter.
int new_request(synthesizer *object, msc_param_item *const *items, int count, mssp_message **out) {
  msc_resource *resource = object->resource;
  // One lock covers both building the request from the resource and taking its number, so two
  // threads cannot send the same number.
  ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
  int result = create_simple_mssp_request(resource, out, items, count, 0);
  if (result == MSC_OK) {
    char counter[ISP_ITOA_SIZE];
    // The post-increment writes the old count: with request_count at 4 the field reads 4 and the
    // next request gets 5. A request that could not be created uses up no number.
    mssp_set_key_field(&(*out)->key, MSSP_KEY_SYNC, isp_itoa(resource->request_count++, counter, sizeof counter, 10));
  }
  ispmutex_release(resource->mutex);
  return result;
}

int wrap(mssp_message *message, uint32_t hint, const char *content_type, http_request_message **out) {
  const common_conf config = synth_net_config();
  return build_http_message(message, out, hint, content_type, &config);
}

// Tests the shape alone, digits and exactly three dots. Number ranges go unchecked, as
// synth_relocate still compares the host with the stored address.
bool is_dotted_ipv4(const char *host) {
  int dots = 0;
  for (const char *p = host; *p != '\0'; ++p) {
    if (*p == '.') {
      ++dots;
    } else if (*p < '0' || *p > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

common_conf synth_net_config() {
  common_conf *record = msc_conf_of(MSC_KIND_SYNTH);
  ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);
  // Returned by value so that callers can go through a slow exchange without keeping the lock.
  common_conf copy = *record;
  ispmutex_release(record->mutex);
  return copy;
}

// The caller's "cmd" item decides which session command this is. The wrapping comes last because
// the size hint and the content type depend on everything put in before it.
int synth_create_http_msg_for_sess(synthesizer *object, http_request_message **out, msc_param_item *const *items,
                                   int count, int begin) {
  mssp_message_owner message;
  int result = new_request(object, items, count, &message.message);
  if (result == MSC_OK && begin) result = add_login_items(message.message);
  if (result != MSC_OK) return result;
  if (object->fcn[0] != '\0') {
    result = set_text(message.message, "fcn", object->fcn, "synth_create_http_msg_for_sess");
    if (result != MSC_OK) return result;
  }
  int record_bytes = 0;
  if (begin) package_sess_info(msc_engine()->info, SESS_KIND_SYNTH, message.message, &record_bytes);
  // Records travel as extra body parts, hence multipart. record_bytes stays 0 for a fetch or an
  // end, which go as plain text.
  const char *type = record_bytes > 0 ? k_multipart : k_text_plain;
  // The size hint sums the fixed extra, the records and the packet: 500 bytes of records and a
  // packet of 300 give 1024 + 500 + 300 = 1824.
  return wrap(message.message,
              SYNTH_HTTP_EXTRA + static_cast<uint32_t>(record_bytes) + mssp_packet_size(message.message), type, out);
}

int synth_create_http_message(synthesizer *object, http_request_message **out, msc_param_item *const *items,
                              int count) {
  const char *text = object->text;
  uint32_t length = object->text_length;
  // With 600 bytes of text, offset 0 sends 256 bytes and offset 500 sends the last 100. An offset
  // at or past the end gives length 0 instead of wrapping round in the unsigned subtraction.
  // Session mode and the other one-shot modes send the whole text.
  if (!object->session_mode && isp_strcmp(object->mode, "stn") == 0) {
    text += object->text_offset;
    length = object->text_length > object->text_offset ? object->text_length - object->text_offset : 0;
    if (length > SYNTH_STN_PIECE) length = SYNTH_STN_PIECE;
  }
  if (text == nullptr || length == 0) {
    if (object->session_mode) {
      log_warning("synth_create_http_message| no text!");
    } else {
      log_error("synth_create_http_message| no text!");
    }
    return MSC_ERR_NO_DATA;
  }
  mssp_message_owner message;
  int result = new_request(object, items, count, &message.message);
  if (result != MSC_OK) return result;
  for (int i = 0; i < object->text_params.count; ++i) {
    const msc_param_item *item = object->text_params.items[i];
    if (item == nullptr) continue;
    result = set_text(message.message, item->name, item->value, "synth_create_http_message");
    if (result != MSC_OK) return result;
  }
  mssp_content *part = mssp_new_content(message.message, object->text_type, nullptr);
  if (part == nullptr) {
    log_error("synth_create_http_message| leave, create mssp content failed!");
    return MSC_ERR_NO_BUFFER;
  }
  result = mssp_set_content_data(part, text, length, 1);
  if (result != MSC_OK) {
    log_error("synth_create_http_message| leave, add \"%s\" type data into mssp message content failed, code is %d\n.",
              object->text_type, result);
    return result;
  }
  ispmutex_acquire(object->resource->mutex, ISP_LOCK_TIMEOUT_MS);
  // For synthesis audio_bytes counts uploaded text, not audio, and synth_session_end logs it as
  // effective data uploaded. The length of the piece is counted, so a "stn" text adds up over its
  // requests.
  object->resource->audio_bytes += static_cast<int>(length + 66);
  ispmutex_release(object->resource->mutex);
  return wrap(message.message, length + SYNTH_HTTP_EXTRA + mssp_packet_size(message.message), k_multipart, out);
}

int synth_relocate(http_response_message *reply) {
  char location[HTTP_LOCATION_SIZE];
  int result = http_parse_location(reply, location, sizeof location);
  if (result != MSC_OK) return result;
  char host[MSC_TEXT_SIZE] = "";
  char path[MSC_TEXT_SIZE] = "";
  int port = 80;
  // Other schemes, https included, an empty host and ports outside 1 to 65535 are refused before
  // the configuration is looked at.
  if (isp_strnicmp(location, "http://", 7) != 0 ||
      parse_url(location, host, sizeof host, &port, path, sizeof path) != MSC_OK || host[0] == '\0' || port <= 0 ||
      port > 65535) {
    log_error("synth_relocate| leave, the new server's address \"%s\" cannot be read.", location);
    return MSC_ERR_INVALID_DATA;
  }
  // The session begin carries the log-in fields: the service may move only within its own origin
  // (scheme, host and port), to another path. The host is the configured one, by name or as the
  // address the engine connects to; another port is another server.
  common_conf *record = msc_conf_of(MSC_KIND_SYNTH);
  ispmutex_acquire(record->mutex, ISP_LOCK_TIMEOUT_MS);
  // Names compare without regard to case, and an empty configured name matches nothing. An address
  // must equal the stored text exactly.
  const bool same_host = (record->server_host[0] != '\0' && isp_stricmp(host, record->server_host) == 0) ||
                         (is_dotted_ipv4(host) && isp_strcmp(host, record->server_addr) == 0);
  const bool allowed = same_host && port == record->server_port;
  // The path changes under the same lock as the comparison, so the configuration cannot change in
  // between. A URL without a path is accepted and leaves the stored path as it was.
  if (allowed && path[0] != '\0') isp_strcpy(record->server_path, sizeof record->server_path, path);
  ispmutex_release(record->mutex);
  if (!allowed) {
    log_error("synth_relocate| leave, refused to move to another origin (%s:%d).", host, port);
    return MSC_ERR_INVALID_DATA;
  }
  log_info("synth_relocate| the service moved to %s:%d.", host, port);
  return MSC_OK;
}
