// Configuration-instance login and logout, and the exchange the logins share.
// Threads: the caller's. Locking: the engine's traffic mutex through msc_add_traffic.
#include "speech/engine/msc_login.h"

#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/msc_uid.h"
#include "speech/engine/mssp_message.h"

namespace {

int set_text(mssp_message *message, const char *name, const char *value, const char *function) {
  int result = mssp_set_param(message, name, value, static_cast<uint32_t>(isp_strlen(value)), nullptr);
  if (result != MSC_OK) log_error("%s| leave, set mssp parameter \"%s\" failed, code is %d!", function, name, result);
  return result;
}

}  // namespace

int set_login_params(mssp_message *message, msc_param_item *const *params, int count, const char *function) {
  for (int i = 0; i < count; ++i) {
    if (params[i] == nullptr) continue;
    int result = set_text(message, params[i]->name, params[i]->value, function);
    if (result != MSC_OK) return result;
  }
  return MSC_OK;
}

int login_exchange(mssp_message *message, const common_conf *config, transport *link, http_response_message *reply,
                   mssp_message **parsed, const char *function) {
  http_request_message *request = nullptr;
  int result = build_http_message(message, &request, LOGIN_REQUEST_SIZE, "text/plain", config);
  if (result != MSC_OK) {
    log_error("%s| build http message failed, code is %d.", function, result);
    if (isp_strcmp(function, "com_login") == 0) log_error("error3");  // the common login's own mark
    return result;
  }
  int sent = 0;
  int received = 0;
  result = send_recv_http_message(request, reply, link, config, traffic_counters{&sent, &received}, nullptr);
  msc_add_traffic(sent, received);
  http_release_request_message(request);
  disconnect_server(link);
  if (result != MSC_OK) return result;
  return parse_http_response_msg(reply, parsed, link);
}

int take_login_uid(common_conf *record, mssp_message *reply) {
  uint32_t length = 0;
  const char *uid = mssp_get_param(reply, "uid", &length, nullptr);
  if (uid == nullptr || length == 0) return MSC_OK;
  if (length > MSC_UID_MAX) {
    log_error("take_login_uid| leave, the user id of %u characters is longer than %u.", length, MSC_UID_MAX);
    return MSC_ERR_INVALID_DATA;
  }
  isp_memcpy(record->uid, uid, length);
  record->uid[length] = '\0';
  write_uid(record, record->uid);
  return MSC_OK;
}

int usr_login(common_conf *record, msc_param_item *const *params, int count, transport *link) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  if (record->logged_in) {
    log_info("usr_login| leave, user login had been done.");
    return MSC_OK;
  }
  mssp_message_owner message{mssp_new_message("auth", record->key, 0)};
  if (message.message == nullptr) return MSC_ERR_NO_BUFFER;
  read_uid(record);
  int result = MSC_OK;
  if (record->uid[0] != '\0') result = set_text(message.message, "uid", record->uid, "usr_login");
  if (result == MSC_OK) result = set_text(message.message, "cmd", "lgi", "usr_login");
  // Only what the caller set travels: an empty name or digest is not a credential.
  if (result == MSC_OK && record->usr[0] != '\0') result = set_text(message.message, "usr", record->usr, "usr_login");
  if (result == MSC_OK && record->pwd_digest[0] != '\0') {
    result = set_text(message.message, "pwd", record->pwd_digest, "usr_login");
  }
  if (result == MSC_OK) result = set_login_params(message.message, params, count, "usr_login");
  if (result != MSC_OK) return result;
  if (record->appid[0] != '\0') mssp_set_key_field(&message.message->key, MSSP_KEY_APPID, record->appid);

  transport *made = link == nullptr ? new_transport(static_cast<uint32_t>(record->timeout)) : nullptr;
  transport *used = link != nullptr ? link : made;
  http_response_message *reply = http_new_response_message(LOGIN_REPLY_SIZE);
  mssp_message *parsed = nullptr;
  result = used == nullptr || reply == nullptr
               ? MSC_ERR_NO_BUFFER
               : login_exchange(message.message, record, used, reply, &parsed, "usr_login");
  if (result == MSC_OK) {
    mssp_copy_key_info(record->key, &parsed->key);
    result = take_login_uid(record, parsed);
    if (result == MSC_OK) record->logged_in = 1;
  }
  mssp_release_message(parsed);
  http_release_response_message(reply);
  release_transport(made);
  return result;
}

int usr_logout(common_conf *record) {
  if (record == nullptr) return MSC_ERR_INVALID_HANDLE;
  mssp_message_owner message{mssp_new_message("auth", record->key, 0)};
  if (message.message == nullptr) return MSC_ERR_NO_BUFFER;
  int result = set_text(message.message, "cmd", "lgo", "usr_logout");
  if (result != MSC_OK) return result;
  http_request_message *request = nullptr;
  result = build_http_message(message.message, &request, LOGIN_REQUEST_SIZE, "text/plain", record);
  if (result != MSC_OK) return result;
  transport *link = new_transport(static_cast<uint32_t>(record->timeout));
  if (link == nullptr) {
    http_release_request_message(request);
    return MSC_ERR_NO_BUFFER;
  }
  int sent = 0;
  result = send_http_message(request, link, record, traffic_counters{&sent, nullptr});
  msc_add_traffic(sent, 0);
  disconnect_server(link);
  release_transport(link);
  http_release_request_message(request);
  return result;
}
