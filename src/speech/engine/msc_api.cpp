// Entry points of the speech engine: the common family (login, user data), the init, fini and
// parameter queries of the recognition and synthesis families. The session calls of both
// families (begin, audio, results, end) answer as an engine whose sessions are not built yet:
// 10111 and null pointers.
// Every entry point logs one line on entry and one on leaving; a password is never logged. The
// log lives from the engine's start-up to its shutdown, so the inits start the engine before
// their entry line and the teardowns write their leaving line before they shut it down.
// Threads: see msc_api.h. Locking: none of its own (the engine state locks itself).
#include "speech/engine/msc_api.h"

#include "speech/engine/msc_common.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_local.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_param_query.h"
#include "speech/engine/sess_info.h"
#include "speech/engine/sess_mngr.h"

namespace {

const char *text_or_null(const char *text) { return text == nullptr ? "NULL" : text; }

int leave(const char *function, int code) {
  if (code == MSC_OK) {
    log_info("%s| leave ok.", function);
  } else {
    log_error("%s| leave, code is %d.", function, code);
  }
  return code;
}

template <typename T>
T *leave_with(const char *function, int code, int *errorCode, T *result = nullptr) {
  if (errorCode != nullptr) *errorCode = code;
  leave(function, code);
  return result;
}

sess_mngr *sessions() { return &msc_engine()->sessions; }

com_inst *common_instance() { return static_cast<com_inst *>(sess_of_kind(sessions(), MSC_KIND_COMMON)); }

// Undoes a half-made common family so that the next MSPLogin starts afresh. The leaving line is
// written first: shutting the engine down closes the log.
int undo_login(const char *function, int code) {
  leave(function, code);
  release_sess(sessions(), MSC_KIND_COMMON);
  release_conf_inst(MSC_KIND_COMMON);
  msc_fini();
  return code;
}

// Releases a family's record and shuts the engine down, after the leaving line.
int undo_family(const char *function, int kind, int code) {
  leave(function, code);
  release_conf_inst(kind);
  msc_fini();
  return code;
}

// Init of the recognition (kind 1) or synthesis (kind 0) family. The engine is set up first, so
// that the entry line reaches the log it opens. Logs the leaving line itself.
int family_init(const char *function, int kind, const char *configs) {
  const bool made = msc_conf_of(kind) == nullptr;
  int result = made ? msc_init() : MSC_OK;
  log_info("%s| enter, configs=%s", function, text_or_null(configs));
  if (!made || result != MSC_OK) return leave(function, result);
  result = create_conf_inst(configs, kind);
  const bool tolerated = result >= MSC_ERR_LOGIN_TOLERATED_FIRST && result <= MSC_ERR_LOGIN_TOLERATED_LAST;
  if (result != MSC_OK) {
    sess_info_store *info = msc_engine()->info;
    prepare_info_inst(info, kind);
    add_err_info(info, kind, function, result);
  }
  // A record made before the failure is released too, so a later init starts afresh.
  if (result != MSC_OK && !tolerated) return undo_family(function, kind, result);
  common_conf *record = msc_conf_of(kind);
  if (record != nullptr && record->svc_mode != 0) {
    int local = kind == MSC_KIND_RECOG ? local_recog_init(configs) : local_synth_init();
    if (local != MSC_OK) return undo_family(function, kind, local);
  }
  return leave(function, kind == MSC_KIND_SYNTH ? result : MSC_OK);
}

// Logs the leaving line itself, before the engine (and its log) shuts down.
int family_fini(const char *function, int kind) {
  common_conf *record = msc_conf_of(kind);
  if (record == nullptr) return leave(function, MSC_OK);
  if (sess_of_kind(sessions(), kind) != nullptr) {
    if (kind == MSC_KIND_RECOG) {
      log_warning("QISRFini|the recognizer session is still active, the user must forgot to call the function of QISRSessionEnd");
    } else {
      log_warning("%s| the synthesizer session is still active, it is freed now.", function);
    }
    release_sess(sessions(), kind);
  }
  if (kind == MSC_KIND_RECOG && record->svc_mode != 0) local_recog_fini();
  undo_family(function, kind, MSC_OK);
  if (kind == MSC_KIND_SYNTH) local_synth_fini();
  return MSC_OK;
}

int family_get_param(int kind, const char *sessionID, const char *paramName, char *paramValue,
                     unsigned int *valueLen) {
  if (msc_conf_of(kind) == nullptr) return MSC_ERR_NOT_INIT;
  if (paramName == nullptr || paramValue == nullptr || valueLen == nullptr) return MSC_ERR_INVALID_ARG;
  void *session = session_id_to_sess(sessions(), sessionID, kind);
  return get_msc_param(sess_resource(kind, session), paramName, paramValue, valueLen);
}

}  // namespace

// ---------------------------------------------------------------- common family

int MSPLogin(const char *userName, const char *password, const char *params) {
  const bool made = msc_conf_of(MSC_KIND_COMMON) == nullptr;
  int result = made ? msc_init() : MSC_OK;  // first, so that the entry line reaches the log
  log_info("MSPLogin| enter, userName=%s, params=%s", text_or_null(userName), text_or_null(params));  // no password
  if (!made || result != MSC_OK) return leave("MSPLogin", result);
  result = create_conf_inst(params, MSC_KIND_COMMON);
  if (result != MSC_OK) return undo_login("MSPLogin", result);
  auto *instance = static_cast<com_inst *>(new_sess(sessions(), MSC_KIND_COMMON));
  if (instance == nullptr) {
    log_error("MSPLogin| create msp common instance failed");
    return undo_login("MSPLogin", MSC_ERR_CREATE_INSTANCE);
  }
  result = com_login(instance, userName, password);
  return result == MSC_OK ? leave("MSPLogin", MSC_OK) : undo_login("MSPLogin", result);
}

const char *MSPUploadData(const char *dataName, void *data, unsigned int dataLen, const char *params, int *errorCode) {
  log_info("MSPUploadData| enter, dataName=%s, dataLen=%u, params=%s", text_or_null(dataName), dataLen,
           text_or_null(params));
  com_inst *instance = common_instance();
  if (instance == nullptr || !instance->logged_in) {
    log_error("MSPUploadData| leave, not login!");
    if (errorCode != nullptr) *errorCode = MSC_ERR_NOT_LOGIN;
    return nullptr;
  }
  const char *upload_id = nullptr;
  int result = com_upload_data(instance, dataName, data, dataLen, params, &upload_id);
  return leave_with<const char>("MSPUploadData", result, errorCode, result == MSC_OK ? upload_id : nullptr);
}

const void *MSPDownloadData(const char *params, unsigned int *dataLen, int *errorCode) {
  log_info("MSPDownloadData| enter, params=%s", text_or_null(params));
  if (dataLen != nullptr) *dataLen = 0;
  com_inst *instance = common_instance();
  if (instance == nullptr || !instance->logged_in) {
    log_error("MSPDownloadData| leave, not login!");
    if (errorCode != nullptr) *errorCode = MSC_ERR_NOT_LOGIN;
    return nullptr;
  }
  const void *data = nullptr;
  uint32_t length = 0;
  int result = com_download_data(instance, params, &data, &length);
  if (result == MSC_OK && dataLen != nullptr) *dataLen = length;
  return leave_with<const void>("MSPDownloadData", result, errorCode, result == MSC_OK ? data : nullptr);
}

int MSPLogout() {
  log_info("MSPLogout| enter");
  if (msc_conf_of(MSC_KIND_COMMON) == nullptr) return leave("MSPLogout", MSC_OK);
  if (com_inst *instance = common_instance(); instance != nullptr) usr_logout(instance);
  return undo_login("MSPLogout", MSC_OK);
}

// ---------------------------------------------------------------- recognition family

int QISRInit(const char *configs) { return family_init("QISRInit", MSC_KIND_RECOG, configs); }

const char *QISRSessionBegin(const char *grammarList, const char *params, int *errorCode) {
  log_info("QISRSessionBegin| enter, grammarList=%s, params=%s", text_or_null(grammarList), text_or_null(params));
  return leave_with<const char>("QISRSessionBegin", MSC_ERR_NOT_INIT, errorCode);
}

int QISRAudioWrite(const char *sessionID, const void *waveData, unsigned int waveLen, int audioStatus, int *epStatus,
                   int *recStatus) {
  (void)waveData, (void)epStatus, (void)recStatus;
  log_info("QISRAudioWrite| enter, sessionID=%s, waveLen=%u, audioStatus=%d", text_or_null(sessionID), waveLen,
           audioStatus);
  return leave("QISRAudioWrite", MSC_ERR_NOT_INIT);
}

const char *QISRGetResult(const char *sessionID, int *rsltStatus, int waitTime, int *errorCode) {
  (void)rsltStatus;
  log_info("QISRGetResult| enter, sessionID=%s, waitTime=%d", text_or_null(sessionID), waitTime);
  return leave_with<const char>("QISRGetResult", MSC_ERR_NOT_INIT, errorCode);
}

const char *QISRUploadData(const char *sessionID, const char *dataName, void *data, int dataLen, const char *params,
                           int *errorCode) {
  (void)data;
  log_info("QISRUploadData| enter, sessionID=%s, dataName=%s, dataLen=%d, params=%s", text_or_null(sessionID),
           text_or_null(dataName), dataLen, text_or_null(params));
  return leave_with<const char>("QISRUploadData", MSC_ERR_NOT_INIT, errorCode);
}

int QISRSessionEnd(const char *sessionID, const char *hints) {
  log_info("QISRSessionEnd| enter, sessionID=%s, hints=%s", text_or_null(sessionID), text_or_null(hints));
  return leave("QISRSessionEnd", MSC_ERR_NOT_INIT);
}

int QISRFini() {
  log_info("QISRFini| enter");
  return family_fini("QISRFini", MSC_KIND_RECOG);
}

int QISRGetParam(const char *sessionID, const char *paramName, char *paramValue, unsigned int *valueLen) {
  log_info("QISRGetParam| enter, sessionID=%s, paramName=%s", text_or_null(sessionID), text_or_null(paramName));
  return leave("QISRGetParam", family_get_param(MSC_KIND_RECOG, sessionID, paramName, paramValue, valueLen));
}

// ---------------------------------------------------------------- synthesis family

int QTTSInit(const char *configs) { return family_init("QTTSInit", MSC_KIND_SYNTH, configs); }

const char *QTTSSessionBegin(const char *params, int *errorCode) {
  log_info("QTTSSessionBegin| enter, params=%s", text_or_null(params));
  return leave_with<const char>("QTTSSessionBegin", MSC_ERR_NOT_INIT, errorCode);
}

int QTTSTextPut(const char *sessionID, const char *textString, int textLen, const char *params) {
  (void)textString;
  log_info("QTTSTextPut| enter, sessionID=%s, textLen=%d, params=%s", text_or_null(sessionID), textLen,
           text_or_null(params));
  return leave("QTTSTextPut", MSC_ERR_NOT_INIT);
}

const void *QTTSAudioGet(const char *sessionID, unsigned int *audioLen, int *synthStatus, int *errorCode) {
  (void)synthStatus;
  log_info("QTTSAudioGet| enter, sessionID=%s", text_or_null(sessionID));
  if (audioLen != nullptr) *audioLen = 0;
  return leave_with<const void>("QTTSAudioGet", MSC_ERR_NOT_INIT, errorCode);
}

const char *QTTSAudioInfo(const char *sessionID) {
  log_info("QTTSAudioInfo| enter, sessionID=%s", text_or_null(sessionID));
  log_error("QTTSAudioInfo| leave, invalid session id.");
  return nullptr;
}

int QTTSSessionEnd(const char *sessionID, const char *hints) {
  log_info("QTTSSessionEnd| enter, sessionID=%s, hints=%s", text_or_null(sessionID), text_or_null(hints));
  return leave("QTTSSessionEnd", MSC_ERR_NOT_INIT);
}

int QTTSFini() {
  log_info("QTTSFini| enter");
  return family_fini("QTTSFini", MSC_KIND_SYNTH);
}

int QTTSGetParam(const char *sessionID, const char *paramName, char *paramValue, unsigned int *valueLen) {
  log_info("QTTSGetParam| enter, sessionID=%s, paramName=%s", text_or_null(sessionID), text_or_null(paramName));
  return leave("QTTSGetParam", family_get_param(MSC_KIND_SYNTH, sessionID, paramName, paramValue, valueLen));
}
