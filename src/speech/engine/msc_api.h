// Public interface of the speech engine: the common family (login, user data), the
// recognition family and the synthesis family, each an integer-coded C-style call.
// Threads: one init per family before anything else of it; init, session begin, session end
// and fini from one thread at a time; within a recognition session QISRAudioWrite (audio
// thread) and QISRGetResult (polling thread) may run at the same time. Texts and pointers the
// engine returns stay owned by it.
// Locking: the entry points take no engine-wide lock of their own.
#pragma once

// ---- common family ----
int MSPLogin(const char *userName, const char *password, const char *params);
const char *MSPUploadData(const char *dataName, void *data, unsigned int dataLen, const char *params, int *errorCode);
const void *MSPDownloadData(const char *params, unsigned int *dataLen, int *errorCode);
int MSPLogout();

// ---- recognition family ----
int QISRInit(const char *configs);
const char *QISRSessionBegin(const char *grammarList, const char *params, int *errorCode);
int QISRAudioWrite(const char *sessionID, const void *waveData, unsigned int waveLen, int audioStatus, int *epStatus,
                   int *recStatus);
const char *QISRGetResult(const char *sessionID, int *rsltStatus, int waitTime, int *errorCode);
const char *QISRUploadData(const char *sessionID, const char *dataName, void *data, int dataLen, const char *params,
                           int *errorCode);
int QISRSessionEnd(const char *sessionID, const char *hints);
int QISRFini();
int QISRGetParam(const char *sessionID, const char *paramName, char *paramValue, unsigned int *valueLen);

// ---- synthesis family ----
int QTTSInit(const char *configs);
const char *QTTSSessionBegin(const char *params, int *errorCode);
int QTTSTextPut(const char *sessionID, const char *textString, int textLen, const char *params);
const void *QTTSAudioGet(const char *sessionID, unsigned int *audioLen, int *synthStatus, int *errorCode);
const char *QTTSAudioInfo(const char *sessionID);
int QTTSSessionEnd(const char *sessionID, const char *hints);
int QTTSFini();
int QTTSGetParam(const char *sessionID, const char *paramName, char *paramValue, unsigned int *valueLen);
