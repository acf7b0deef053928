// The common instance: login, logout, upload and download of user data.
// Threads: the caller's. Locking: none of its own.
#include "speech/engine/msc_common.h"

#include "speech/engine/conf_mgr.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_login.h"
#include "speech/engine/msc_params.h"
#include "speech/engine/msc_net_type.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/msc_uid.h"
#include "speech/engine/msc_wire.h"
#include "speech/engine/mssp_message.h"

#include <cstdlib>
#include <new>

namespace {

// The length passed excludes the terminator. The code is returned as well as logged, so callers
// can chain calls and stop at the first failure.
int set_text(mssp_message *message, const char *name, const char *value, const char *function) {
  int result = mssp_set_param(message, name, value, static_cast<uint32_t>(isp_strlen(value)), nullptr);
  if (result != MSC_OK) log_error("%s| leave, set mssp parameter \"%s\" failed, code is %d!", function, name, result);
  return result;
}

// Compares only as many characters as the prefix has, so "binary/userdata+" matches whatever data
// type follows the plus sign. A part without a type never matches.
bool type_begins(const mssp_content *part, const char *prefix) {
  const char *type = mssp_content_type(part);
  return type != nullptr && isp_strncmp(type, prefix, isp_strlen(prefix)) == 0;
}

// Walks the parts in message order, a null start giving the first one. Null when no part matches.
// Callers use the part before they release the message.
mssp_content *first_part(mssp_message *message, const char *prefix) {
  for (mssp_content *part = mssp_next_content(message, nullptr); part != nullptr;
       part = mssp_next_content(message, part)) {
    if (type_begins(part, prefix)) return part;
  }
  return nullptr;
}

// A new reply buffer for the next request of the instance.
bool renew_reply(com_inst *instance, uint32_t size) {
  // The old reply goes first, so after a failed allocation instance->reply is null rather than a
  // pointer to released memory.
  http_release_response_message(instance->reply);
  instance->reply = http_new_response_message(size);
  return instance->reply != nullptr;
}

// The configuration part of a login reply becomes the second configuration store.
int load_second_store(mssp_message *reply) {
  mssp_content *part = first_part(reply, "text/cfg");
  uint32_t length = 0;
  const void *data = part == nullptr ? nullptr : mssp_content_data(part, &length);
  // A reply without a configuration part, or with an empty one, is a normal login: the second
  // store is then left as it was.
  if (data == nullptr || length == 0) return MSC_OK;
  auto *store = new (std::nothrow) conf_mgr{};
  if (store == nullptr) {
    log_error("com_login| leave, malloc memory for config manager instance failed, the memory must be exhausted!");
    log_error("error 2");
    return MSC_ERR_NO_BUFFER;
  }
  int result = conf_mgr_read_string(store, static_cast<const char *>(data), length);
  // The store is handed over whatever the read returned, so this function neither releases it nor
  // touches it afterwards.
  conf_set_second_store(store);
  // A key the service's part repeats is kept once; the login itself stands.
  return result == MSC_ERR_EXISTS ? MSC_OK : result;
}

int split_caller_params(const char *params, msc_param_list *list, const char *function) {
  int result = msc_params_split(params, list);
  if (result != MSC_OK) log_error("%s| leave, split params string \"%s\" failed!", function, params);
  return result;
}

// The request as the login sends it: the record's own port and net type stay untouched.
common_conf login_request_config(const common_conf *record) {
  common_conf copy = *record;
  // Only an unset net type is replaced; one the record already carries goes out unchanged.
  if (copy.net_type_id == MSC_NET_TYPE_NONE) copy.net_type_id = MSC_NET_TYPE_STANDARD;
  // The login goes to the HTTP port even when the record's server_port names another one; upload,
  // download and logout pass the record itself.
  copy.server_port = record->http_port;
  return copy;
}

// One full round trip: builds the HTTP request from the message, sends it over the resource's
// link, receives into instance->reply and parses that. Callers must have checked the link and
// renewed the reply before. On success the caller owns *parsed and has to release it.
int exchange(com_inst *instance, mssp_message *message, uint32_t body_size, const char *content_type,
             const common_conf *config, mssp_message **parsed, const char *function) {
  http_request_message *request = nullptr;
  int result = build_http_message(message, &request, body_size, content_type, config);
  if (result != MSC_OK) return result;
  msc_resource *resource = instance->resource;
  result = send_recv_http_message(request, instance->reply, resource->link, config,
                                  traffic_counters{&resource->bytes_sent, &resource->bytes_received}, nullptr);
  // Released before the result is looked at, so the failed and the good path both free the
  // request.
  http_release_request_message(request);
  if (result != MSC_OK) {
    log_error("%s| leave, send or recv http message failed, code is %d.", function, result);
    return result;
  }
  result = parse_http_response_msg(instance->reply, parsed, resource->link);
  if (result != MSC_OK) log_error("%s| leave, parse http response message failed.", function);
  return result;
}

}  // namespace

// Gives an instance that is not logged in and has no link yet; com_login creates the link. Null
// when either allocation fails, with nothing left behind.
com_inst *new_com() {
  auto *instance = new (std::nothrow) com_inst{};
  if (instance == nullptr) {
    log_error("new_com| leave, malloc memory for com instance failed, the memory must be exhausted!");
    return nullptr;
  }
  instance->resource = new_resource();
  if (instance->resource == nullptr) {
    log_error("new_com| leave, create resource failed.");
    delete instance;
    return nullptr;
  }
  isp_strcpy(instance->resource->subject, sizeof instance->resource->subject, "com");
  return instance;
}

// Also ends the life of the pointers handed out by com_upload_data and com_download_data, which
// point into the instance or to its buffer. It does not call usr_logout, so that has to come first
// if the service is to be told.
void release_com(com_inst *instance) {
  if (instance == nullptr) {
    log_error("release_com| leave, com_inst is NULL.");
    return;
  }
  free(instance->downloaded);
  http_release_response_message(instance->reply);
  release_resource(instance->resource);
  delete instance;
}

// Collects the credentials in an "auth" message, exchanges it, then takes the uid, the session key
// and the service's configuration from the reply. A null user name means no login is wanted: it
// returns MSC_OK but leaves the instance as it was, so uploads and downloads on a new one still
// give MSC_ERR_NOT_LOGIN. An empty name does log in, just without "usr".
int com_login(com_inst *instance, const char *user_name, const char *password) {
  if (user_name == nullptr) return MSC_OK;
  common_conf *record = msc_conf_of(MSC_KIND_COMMON);
  if (instance == nullptr || record == nullptr) return MSC_ERR_INVALID_HANDLE;
  // Set before anything that can fail, so it stays 1 after a failed login.
  record->login_wanted = 1;
  read_uid(record);
  mssp_message_owner message{mssp_new_message("auth", record->key, 0)};
  if (message.message == nullptr) return MSC_ERR_NO_BUFFER;
  int result = set_text(message.message, "cmd", "lgi", "com_login");
  if (result == MSC_OK && user_name[0] != '\0') result = set_text(message.message, "usr", user_name, "com_login");
  if (result == MSC_OK && password != nullptr && password[0] != '\0') {
    // The password is sent as its MD5 digest in hex, not as typed. A null or empty password leaves
    // "pwd" out altogether.
    char digest[MSC_MD5_HEX_SIZE];
    result = set_text(message.message, "pwd", md5_hex_string(password, isp_strlen(password), digest), "com_login");
  }
  if (result == MSC_OK && record->uid[0] != '\0') result = set_text(message.message, "uid", record->uid, "com_login");
  if (result == MSC_OK) {
    result = set_login_params(message.message, record->leftover.items, record->leftover.count, "com_login");
  }
  if (result != MSC_OK) return result;

  const common_conf request_config = login_request_config(record);
  msc_resource *resource = instance->resource;
  // A link kept from a failed attempt is used again; after usr_logout it is null and a new one is
  // made with the record's timeout.
  if (resource->link == nullptr) resource->link = new_transport(static_cast<uint32_t>(record->timeout));
  mssp_message *parsed = nullptr;
  // The order matters: without a link the reply is not renewed, and login_exchange runs only when
  // both exist.
  if (resource->link == nullptr || !renew_reply(instance, LOGIN_REPLY_SIZE)) {
    log_error("com_login| prepare buffer for http request message failed!");
    log_error("error 1");
    result = MSC_ERR_NO_BUFFER;
  } else {
    result = login_exchange(message.message, &request_config, resource->link, instance->reply, &parsed, "com_login");
  }
  // A reply whose uid cannot be taken fails the login, even though the exchange itself worked.
  if (result == MSC_OK) result = take_login_uid(record, parsed);
  if (result != MSC_OK) {
    log_error("com_login| leave, login failed, code is %d.", result);
    // parsed is still null when the failure came before a reply was parsed, for example when no
    // link could be made.
    mssp_release_message(parsed);
    record->logged_in = 0;
    return result;
  }
  // The key travels from the reply to the record and on to the resource, whose key usr_logout uses
  // for its own message. It must be copied before parsed is released.
  mssp_copy_key_info(record->key, &parsed->key);
  instance->logged_in = 1;
  mssp_copy_key_info(resource->key, record->key);
  // The login already stands here. If the configuration cannot be loaded, that code is returned,
  // yet both logged_in flags end up 1, so an error from com_login does not always mean logged out.
  result = load_second_store(parsed);
  mssp_release_message(parsed);
  record->logged_in = 1;
  return result;
}

// Tells the service once and does not wait for an answer: a failed send is not reported, and the
// local state is cleared all the same. Only a failure to make the message itself returns early,
// with the instance still logged in.
int usr_logout(com_inst *instance) {
  if (instance == nullptr || !instance->logged_in) {
    log_info("usr_logout| leave, not login");
    return MSC_OK;
  }
  common_conf *record = msc_conf_of(MSC_KIND_COMMON);
  msc_resource *resource = instance->resource;
  disconnect_server(resource->link);
  mssp_message_owner message{mssp_new_message("auth", resource->key, 0)};
  if (message.message == nullptr) return MSC_ERR_NO_BUFFER;
  int result = set_text(message.message, "cmd", "lgo", "usr_logout");
  if (result != MSC_OK) return result;
  http_request_message *request = nullptr;
  if (record != nullptr &&
      build_http_message(message.message, &request, LOGIN_REQUEST_SIZE, "text/plain", record) == MSC_OK &&
      resource->link != nullptr) {
    // Counted in a local and passed on to msc_add_traffic; the received side is null and 0 because
    // no reply is read.
    int sent = 0;
    send_http_message(request, resource->link, record, traffic_counters{&sent, nullptr});
    msc_add_traffic(sent, 0);
  }
  http_release_request_message(request);
  disconnect_server(resource->link);
  release_transport(resource->link);
  // The next com_login tests this pointer to decide whether to make a new link.
  resource->link = nullptr;
  instance->logged_in = 0;
  if (record != nullptr) record->logged_in = 0;
  return MSC_OK;
}

// On success *upload_id points into the instance: it holds until the next upload clears it or
// release_com frees the instance, and the caller must not free it. On failure it is not written.
int com_upload_data(com_inst *instance, const char *data_name, const void *data, uint32_t length, const char *params,
                    const char **upload_id) {
  if (instance == nullptr || !instance->logged_in) {
    log_error("com_upload_data| leave, not login or login failed");
    return MSC_ERR_NOT_LOGIN;
  }
  common_conf *record = msc_conf_of(MSC_KIND_COMMON);
  msc_resource *resource = instance->resource;
  if (record == nullptr || resource->link == nullptr) return MSC_ERR_INVALID_HANDLE;
  msc_param_list_owner caller;
  if (split_caller_params(params, &caller.list, "com_upload_data") != MSC_OK) return MSC_ERR_INVALID_ARG;
  char type[MSSP_TYPE_SIZE] = "binary/userdata+";
  for (int i = 0; i < caller.list.count; ++i) {
    if (isp_stricmp(caller.list.items[i]->name, "dtt") != 0) continue;
    // The first "dtt" value completes the content type: "abc" gives "binary/userdata+abc". The
    // bound leaves room for the terminator, so a long value is cut. Without "dtt" the type ends in
    // the plus sign.
    isp_strncat(type, caller.list.items[i]->value, sizeof type - isp_strlen(type) - 1);
    msc_param_item_release(caller.list.items[i]);
    // The slot is emptied and the list compacted so that "dtt" is not also sent as a parameter.
    // The loop must stop here, since compacting moves the items it is walking over.
    caller.list.items[i] = nullptr;
    msc_params_compact(&caller.list);
    break;
  }
  mssp_message_owner message;
  int result = create_simple_mssp_request(resource, &message.message, caller.list.items, caller.list.count, 0);
  if (result == MSC_OK) result = set_text(message.message, "cmd", "uup", "com_upload_data");
  if (result == MSC_OK)
    result = set_text(message.message, "udn", data_name == nullptr ? "" : data_name, "com_upload_data");
  if (result != MSC_OK) return result;
  // An upload without data is still sent, only without a content part.
  if (data != nullptr && length > 0) {
    mssp_content *part = mssp_new_content(message.message, type, nullptr);
    if (part == nullptr) {
      log_error("com_upload_data| leave, create mssp content failed!");
      return MSC_ERR_NO_BUFFER;
    }
    result = mssp_set_content_data(part, data, length, 1);
    if (result != MSC_OK) return result;
  }
  char counter[ISP_ITOA_SIZE];
  // The key takes the count before it is raised. The count moves on even if the exchange then
  // fails, so a repeated upload carries a new number.
  mssp_set_key_field(&message.message->key, MSSP_KEY_SYNC,
                     isp_itoa(resource->request_count++, counter, sizeof counter, 10));
  if (!renew_reply(instance, COM_UPLOAD_REPLY_SIZE)) {
    log_error("com_upload_data| prepare buffer for http request message failed!");
    return MSC_ERR_NO_BUFFER;
  }
  // Cleared before the exchange, so a failed upload cannot leave the previous id behind.
  instance->upload_id[0] = '\0';
  // The sum stops at UINT32_MAX instead of wrapping: a length of 4294967295 plus the extra would
  // otherwise give a tiny body size.
  const uint32_t body_size = length > UINT32_MAX - COM_UPLOAD_EXTRA ? UINT32_MAX : length + COM_UPLOAD_EXTRA;
  mssp_message *parsed = nullptr;
  result = exchange(instance, message.message, body_size, "multipart/mixed", record, &parsed, "com_upload_data");
  if (result != MSC_OK) return result;
  mssp_copy_key_info(resource->key, &parsed->key);
  uint32_t id_length = 0;
  const char *id = mssp_get_param(parsed, "eid", &id_length, nullptr);
  // The id needs one byte for the terminator, so a length equal to the array size is already
  // refused. A reply without "eid" is no error: the id stays empty and MSC_OK is returned.
  if (id_length >= sizeof instance->upload_id) {
    log_error("com_upload_data| leave, the upload id of %u characters is longer than %zu.", id_length,
              sizeof instance->upload_id - 1);
    result = MSC_ERR_INVALID_DATA;
  } else if (id != nullptr) {
    isp_memcpy(instance->upload_id, id, id_length);
    instance->upload_id[id_length] = '\0';
  }
  mssp_release_message(parsed);
  if (result == MSC_OK && upload_id != nullptr) *upload_id = instance->upload_id;
  return result;
}

// On success *data points to a buffer the instance owns: it holds until the next successful
// download or release_com, and the caller must not free it.
int com_download_data(com_inst *instance, const char *params, const void **data, uint32_t *length) {
  if (instance == nullptr || !instance->logged_in) {
    log_error("com_download_data| leave, not login or login failed");
    return MSC_ERR_NOT_LOGIN;
  }
  common_conf *record = msc_conf_of(MSC_KIND_COMMON);
  msc_resource *resource = instance->resource;
  if (record == nullptr || resource->link == nullptr) return MSC_ERR_INVALID_HANDLE;
  msc_param_list_owner caller;
  if (split_caller_params(params, &caller.list, "com_download_data") != MSC_OK) return MSC_ERR_INVALID_ARG;
  mssp_message_owner message;
  int result = create_simple_mssp_request(resource, &message.message, caller.list.items, caller.list.count, 0);
  if (result == MSC_OK) result = set_text(message.message, "cmd", "udw", "com_download_data");
  if (result != MSC_OK) return result;
  if (!renew_reply(instance, COM_DOWNLOAD_REPLY_SIZE)) {
    log_error("com_download_data| prepare buffer for http request message failed!");
    return MSC_ERR_NO_BUFFER;
  }
  mssp_message *parsed = nullptr;
  result = exchange(instance, message.message, COM_DOWNLOAD_REQUEST_SIZE, "text/plain", record, &parsed,
                    "com_download_data");
  if (result != MSC_OK) return result;
  mssp_content *part = first_part(parsed, "binary/userdata+");
  uint32_t size = 0;
  const void *bytes = part == nullptr ? nullptr : mssp_content_data(part, &size);
  // An answer without user data gives MSC_ERR_NO_RESULT; the resource's key and the previously
  // downloaded buffer stay as they were.
  if (bytes == nullptr || size == 0) {
    mssp_release_message(parsed);
    return MSC_ERR_NO_RESULT;
  }
  mssp_copy_key_info(resource->key, &parsed->key);
  // One extra byte for a closing zero, so text can be read as a string; *length does not count it.
  // The cast comes before the addition, which keeps the sum out of 32-bit arithmetic.
  auto *copy = static_cast<unsigned char *>(malloc(static_cast<size_t>(size) + 1));
  if (copy == nullptr) {
    log_error("com_download_data| leave, malloc memory for data downloaded failed, the memory must be exhausted!");
    mssp_release_message(parsed);
    return MSC_ERR_NO_BUFFER;
  }
  isp_memcpy(copy, bytes, size);
  copy[size] = 0;
  mssp_release_message(parsed);
  // The old buffer is freed only once the new copy is complete, so a failed download leaves the
  // earlier pointer valid.
  free(instance->downloaded);
  instance->downloaded = copy;
  if (data != nullptr) *data = copy;
  if (length != nullptr) *length = size;
  http_release_response_message(instance->reply);
  // The data has been copied, so the reply can go now. It must be null afterwards, because
  // renew_reply and release_com release this pointer again.
  instance->reply = nullptr;
  return MSC_OK;
}
