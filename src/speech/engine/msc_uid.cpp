// The user-id file.
// Threads: the caller's. Locking: none.
#include "speech/engine/msc_uid.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_work_dir.h"

#include <cerrno>
#include <cstdio>

namespace {

// Moves a user id between a record's uid field and small files on disk. Reading tries the working
// folder first and turns to the per-app folder only while the uid is still empty, so an id already
// in the record survives a missing file but is cleared by an empty one. A full read puts the
// terminator at index 255, so uid needs 256 bytes.
void read_from(const char *path, common_conf *record) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr) {
    log_info("read_uid| open user data file %s failed, err = %d", path, errno);
    return;
  }
  size_t got = fread(record->uid, 1, MSC_UID_MAX, file);
  record->uid[got] = '\0';
  fclose(file);
  if (got == 0) log_info("read_uid| no data in user data file.");
}

}  // namespace

int read_uid(common_conf *record) {
  if (record == nullptr) return MSC_OK;
  char path[ISP_MAX_PATH + 1];
  if (msc_work_path(path, sizeof path, MSC_UID_FILE) != nullptr) read_from(path, record);
  if (record->uid[0] == '\0' && msc_app_dir(path, sizeof path, record->appid_digest, 0) != nullptr &&
      isp_path_join(path, sizeof path, MSC_UID_FILE) != nullptr) {
    read_from(path, record);
  }
  return MSC_OK;
}

int write_uid(common_conf *record, const char *uid) {
  // The id is checked before the record, so an empty id is an error even without a record. Later
  // failures are logged and still give MSC_OK.
  if (uid == nullptr || uid[0] == '\0') return MSC_ERR_NO_DATA;
  if (record == nullptr || record->appid[0] == '\0') {
    log_info("write_uid| leave, no appid.");
    return MSC_OK;
  }
  char path[ISP_MAX_PATH + 1];
  // The last argument, 1, has the per-app folder made first, since fopen creates no folders.
  if (msc_app_dir(path, sizeof path, record->appid_digest, 1) == nullptr ||
      isp_path_join(path, sizeof path, MSC_UID_FILE) == nullptr) {
    log_error("write_uid| leave, the path of the user data file is too long.");
    return MSC_OK;
  }
  // Mode "wb" truncates, so a shorter id leaves no tail of a longer one.
  FILE *file = fopen(path, "wb");
  if (file == nullptr) {
    log_info("write_uid| open user data file %s failed, err = %d", path, errno);
    return MSC_OK;
  }
  if (fwrite(uid, 1, isp_strlen(uid), file) == 0)
    log_error("write_uid| write user id into file %s failed, err=%d.", path, errno);
  fclose(file);
  return MSC_OK;
}
