// Entry points of the speech engine. Until the sessions, login and engine state stand, every
// call answers as an engine that has not been initialised: codes 10111, pointers null, and the
// fini and logout calls 0 (with nothing set up they have nothing to undo).
// Threads: see msc_api.h. Locking: none.
#include "speech/engine/msc_api.h"

#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

namespace {

const char *text_or_null(const char *text) { return text == nullptr ? "NULL" : text; }

template <typename T>
T *not_initialised(int *errorCode) {
  if (errorCode != nullptr) *errorCode = MSC_ERR_NOT_INIT;
  return nullptr;
}

}  // namespace

int MSPLogin(const char *userName, const char *password, const char *params) {
  (void)password;  // never logged
  log_info("MSPLogin| enter, userName=%s, params=%s", text_or_null(userName), text_or_null(params));
  return MSC_ERR_NOT_INIT;
}

const char *MSPUploadData(const char *dataName, void *data, unsigned int dataLen, const char *params, int *errorCode) {
  (void)dataName, (void)data, (void)dataLen, (void)params;
  log_error("MSPUploadData| leave, not login!");
  if (errorCode != nullptr) *errorCode = MSC_ERR_NOT_LOGIN;
  return nullptr;
}

const void *MSPDownloadData(const char *params, unsigned int *dataLen, int *errorCode) {
  (void)params;
  if (dataLen != nullptr) *dataLen = 0;
  log_error("MSPDownloadData| leave, not login!");
  if (errorCode != nullptr) *errorCode = MSC_ERR_NOT_LOGIN;
  return nullptr;
}

int MSPLogout() { return MSC_OK; }

int QISRInit(const char *configs) {
  log_info("QISRInit| enter, configs=%s", text_or_null(configs));
  return MSC_ERR_NOT_INIT;
}

const char *QISRSessionBegin(const char *grammarList, const char *params, int *errorCode) {
  log_info("QISRSessionBegin| enter, grammarList=%s, params=%s", text_or_null(grammarList), text_or_null(params));
  return not_initialised<const char>(errorCode);
}

int QISRAudioWrite(const char *sessionID, const void *waveData, unsigned int waveLen, int audioStatus, int *epStatus,
                   int *recStatus) {
  (void)sessionID, (void)waveData, (void)waveLen, (void)audioStatus, (void)epStatus, (void)recStatus;
  return MSC_ERR_NOT_INIT;
}

const char *QISRGetResult(const char *sessionID, int *rsltStatus, int waitTime, int *errorCode) {
  (void)sessionID, (void)rsltStatus, (void)waitTime;
  return not_initialised<const char>(errorCode);
}

const char *QISRUploadData(const char *sessionID, const char *dataName, void *data, int dataLen, const char *params,
                           int *errorCode) {
  (void)sessionID, (void)dataName, (void)data, (void)dataLen, (void)params;
  return not_initialised<const char>(errorCode);
}

int QISRSessionEnd(const char *sessionID, const char *hints) {
  (void)sessionID, (void)hints;
  return MSC_ERR_NOT_INIT;
}

int QISRFini() { return MSC_OK; }

int QISRGetParam(const char *sessionID, const char *paramName, char *paramValue, unsigned int *valueLen) {
  (void)sessionID, (void)paramName, (void)paramValue, (void)valueLen;
  return MSC_ERR_NOT_INIT;
}

int QTTSInit(const char *configs) {
  log_info("QTTSInit| enter, configs=%s", text_or_null(configs));
  return MSC_ERR_NOT_INIT;
}

const char *QTTSSessionBegin(const char *params, int *errorCode) {
  log_info("QTTSSessionBegin| enter, params=%s", text_or_null(params));
  return not_initialised<const char>(errorCode);
}

int QTTSTextPut(const char *sessionID, const char *textString, int textLen, const char *params) {
  (void)sessionID, (void)textString, (void)textLen, (void)params;
  return MSC_ERR_NOT_INIT;
}

const void *QTTSAudioGet(const char *sessionID, unsigned int *audioLen, int *synthStatus, int *errorCode) {
  (void)sessionID, (void)synthStatus;
  if (audioLen != nullptr) *audioLen = 0;
  return not_initialised<const void>(errorCode);
}

const char *QTTSAudioInfo(const char *sessionID) {
  (void)sessionID;
  return nullptr;
}

int QTTSSessionEnd(const char *sessionID, const char *hints) {
  (void)sessionID, (void)hints;
  return MSC_ERR_NOT_INIT;
}

int QTTSFini() { return MSC_OK; }

int QTTSGetParam(const char *sessionID, const char *paramName, char *paramValue, unsigned int *valueLen) {
  (void)sessionID, (void)paramName, (void)paramValue, (void)valueLen;
  return MSC_ERR_NOT_INIT;
}
