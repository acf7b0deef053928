// The common instance (one per process, in the session manager's slot 4): the login of
// MSPLogin, the logout of MSPLogout, and the user-data upload ("uup") and download ("udw") of
// MSPUploadData and MSPDownloadData, all with the common configuration record (kind 4).
// Threads: the caller's thread of the public calls. Locking: none of its own; the login works
// on a copy of the record for its own request, so other threads never see its port or net type.
#pragma once

#include <cstddef>
#include <cstdint>

struct msc_resource;
struct http_response_message;

constexpr size_t COM_UPLOAD_ID_SIZE = 130;  // at most 129 characters
constexpr uint32_t COM_UPLOAD_EXTRA = 1024;
constexpr uint32_t COM_UPLOAD_REPLY_SIZE = 2048;
constexpr uint32_t COM_DOWNLOAD_REQUEST_SIZE = 1024;
constexpr uint32_t COM_DOWNLOAD_REPLY_SIZE = 525312;

struct com_inst {
  msc_resource *resource;  // subject "com"
  uint16_t logged_in;
  char upload_id[COM_UPLOAD_ID_SIZE];
  unsigned char *downloaded;     // the last download with a zero byte after it
  http_response_message *reply;  // of the last request
};

com_inst *new_com();
void release_com(com_inst *instance);
// Logs in with the common configuration record; a null user name sends nothing and gives 0.
int com_login(com_inst *instance, const char *user_name, const char *password);
// Logs the common instance out: 0 whatever the send gave, or a failed parameter's code.
int usr_logout(com_inst *instance);
// 0 and *upload_id pointing at the service's id for the data, or a code (11004 not logged in).
int com_upload_data(com_inst *instance, const char *data_name, const void *data, uint32_t length, const char *params,
                    const char **upload_id);
// 0 with the data (owned by the instance until the next download) and its length, or a code
// (11004 not logged in, 10120 no data in the reply).
int com_download_data(com_inst *instance, const char *params, const void **data, uint32_t *length);
