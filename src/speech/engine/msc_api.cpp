// Entry points of the speech engine: the common family (login, user data), the init, fini and
// parameter queries of the recognition and synthesis families, and the recognition and
// synthesis sessions (recog_session.h and synth_session.h do their work).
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
#include "speech/engine/msc_recognizer.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_synthesizer.h"
#include "speech/engine/recog_session.h"
#include "speech/engine/sess_info.h"
#include "speech/engine/sess_mngr.h"
#include "speech/engine/synth_session.h"

namespace {

// Passing a null pointer to "%s" is undefined, so optional texts go through here before they reach
// a log line.
const char *text_or_null(const char *text) { return text == nullptr ? "NULL" : text; }

// Hands the code back unchanged, so an entry point can log and return in one statement. The format
// string decides the level: 0 goes out as information, a non-zero code as an error with its
// number.
int leave(const char *function, int code) {
  if (code == MSC_OK) {
    log_info("%s| leave ok.", function);
  } else {
    log_error("%s| leave, code is %d.", function, code);
  }
  return code;
}

// The pointer-returning counterpart of leave(). errorCode is optional for callers and is skipped
// when null. Failure paths omit result, so they return null along with the code.
template <typename T>
T *leave_with(const char *function, int code, int *errorCode, T *result = nullptr) {
  if (errorCode != nullptr) *errorCode = code;
  leave(function, code);
  return result;
}

// The caller polls for results twice a second through a whole session: a poll is logged at the
// default level only when it hands out a result or fails, else at the debug level.
const char *leave_poll(int code, int *errorCode, const char *text) {
  // A failed poll usually has no text either, so the code is tested as well: only success without
  // text is the quiet case. Everything else takes the normal leaving path with its information or
  // error line.
  if (code == MSC_OK && text == nullptr) {
    if (errorCode != nullptr) *errorCode = code;
    log_debug("QISRGetResult| leave ok, no result yet.");
    return nullptr;
  }
  return leave_with<const char>("QISRGetResult", code, errorCode, text);
}

sess_mngr *sessions() { return &msc_engine()->sessions; }

// The cast from the untyped session pointer relies on the kind passed with the id. Callers compare
// the result with null and report an invalid session, so they must do that before touching the
// object.
recognizer *recognizer_of(const char *sessionID) {
  return static_cast<recognizer *>(session_id_to_sess(sessions(), sessionID, MSC_KIND_RECOG));
}

// Same lookup as recognizer_of with the synthesis kind; the kind and the cast type have to stay in
// step.
synthesizer *synthesizer_of(const char *sessionID) {
  return static_cast<synthesizer *>(session_id_to_sess(sessions(), sessionID, MSC_KIND_SYNTH));
}

// svc_mode 2, or 1 when the session's network flag is clear: the local engine serves it.
bool recog_is_local(const recognizer *object) {
  // The record is dereferenced without a test, so callers first check that the recognition family
  // is initialised. With svc_mode 1 the answer depends on the session: net_enabled set means
  // network, clear means local. With svc_mode 0 it is the network whatever the flag says.
  const common_conf *record = msc_conf_of(MSC_KIND_RECOG);
  return record->svc_mode == 2 || (record->svc_mode == 1 && !object->net_enabled);
}

// Falls back to an empty text, so the session-info calls receive a valid string even when the
// record is gone.
const char *net_type_name() {
  const common_conf *record = msc_conf_of(MSC_KIND_RECOG);
  return record == nullptr ? "" : record->net_type_name;
}

// The common family hands no session id to its callers, so its instance is found by kind alone.
// Upload and download test the result for null before they look at logged_in.
com_inst *common_instance() { return static_cast<com_inst *>(sess_of_kind(sessions(), MSC_KIND_COMMON)); }

// Undoes a half-made common family so that the next MSPLogin starts afresh. The leaving line is
// written first: shutting the engine down closes the log.
int undo_login(const char *function, int code) {
  // Serves a failed login and a regular logout alike, the latter with MSC_OK. A login can fail
  // before its instance exists, so releasing the session has to work when there is none. msc_fini
  // pairs with the msc_init that MSPLogin made.
  leave(function, code);
  release_sess(sessions(), MSC_KIND_COMMON);
  release_conf_inst(MSC_KIND_COMMON);
  msc_fini();
  return code;
}

// Releases a family's record and shuts the engine down, after the leaving line.
int undo_family(const char *function, int kind, int code) {
  // Unlike undo_login this releases no session: during init none has been opened yet, and
  // family_fini releases a leftover one before it calls here.
  leave(function, code);
  release_conf_inst(kind);
  msc_fini();
  return code;
}

// Init of the recognition (kind 1) or synthesis (kind 0) family. The engine is set up first, so
// that the entry line reaches the log it opens. Logs the leaving line itself.
int family_init(const char *function, int kind, const char *configs) {
  // True when this call has to build the family. It is taken before msc_init because it decides
  // whether the engine is started at all; a repeated init must not start it a second time.
  const bool made = msc_conf_of(kind) == nullptr;
  int result = made ? msc_init() : MSC_OK;
  log_info("%s| enter, configs=%s", function, text_or_null(configs));
  // A repeated init ends here with success and leaves its configs unread, so new settings need a
  // fini first. A failed msc_init ends here too, without msc_fini, since there is nothing to pair
  // it with.
  if (!made || result != MSC_OK) return leave(function, result);
  result = create_conf_inst(configs, kind);
  // Both ends of the range count as tolerated. Such a login failure keeps the family and the
  // engine up, so the sessions that follow can still be tried.
  const bool tolerated = result >= MSC_ERR_LOGIN_TOLERATED_FIRST && result <= MSC_ERR_LOGIN_TOLERATED_LAST;
  // Tolerated failures are recorded as well, although the init carries on after them.
  if (result != MSC_OK) {
    sess_info_store *info = msc_engine()->info;
    prepare_info_inst(info, kind);
    add_err_info(info, kind, function, result);
  }
  // A record made before the failure is released too, so a later init starts afresh.
  if (result != MSC_OK && !tolerated) return undo_family(function, kind, result);
  common_conf *record = msc_conf_of(kind);
  // Any svc_mode other than 0 may need the local engine, so it is started here. If it fails, the
  // whole family is undone, even when the record itself was made without an error.
  if (record != nullptr && record->svc_mode != 0) {
    int local = kind == MSC_KIND_RECOG ? local_recog_init(configs) : local_synth_init();
    if (local != MSC_OK) return undo_family(function, kind, local);
  }
  // Recognition hides a tolerated login failure behind MSC_OK, while synthesis passes the code on.
  // A non-zero answer from QTTSInit can therefore come from a family that is up and still needs
  // its QTTSFini.
  return leave(function, kind == MSC_KIND_SYNTH ? result : MSC_OK);
}

// Logs the leaving line itself, before the engine (and its log) shuts down.
int family_fini(const char *function, int kind) {
  common_conf *record = msc_conf_of(kind);
  // Without a record there was no matching msc_init, so a fini that comes twice or without an init
  // must not shut the engine down for the other families.
  if (record == nullptr) return leave(function, MSC_OK);
  // A session the caller left open is released before the record, because the record has to
  // outlast the sessions that work with it.
  if (sess_of_kind(sessions(), kind) != nullptr) {
    if (kind == MSC_KIND_RECOG) {
      log_warning(
          "QISRFini|the recognizer session is still active, the user must forgot to call the function of "
          "QISRSessionEnd");
    } else {
      log_warning("%s| the synthesizer session is still active, it is freed now.", function);
    }
    release_sess(sessions(), kind);
  }
  // svc_mode is read from the record, so this has to happen before undo_family releases it.
  if (kind == MSC_KIND_RECOG && record->svc_mode != 0) local_recog_fini();
  undo_family(function, kind, MSC_OK);
  // The record has been released by now, so svc_mode can no longer be consulted, and the engine's
  // shutdown already lies behind this call.
  if (kind == MSC_KIND_SYNTH) local_synth_fini();
  return MSC_OK;
}

// Answers with a bare code; the two entry points log it. The family is checked before the
// arguments, so an uninitialised family is reported even when the pointers are null too. The
// session pointer goes to sess_resource without a null test of its own.
int family_get_param(int kind, const char *sessionID, const char *paramName, char *paramValue, unsigned int *valueLen) {
  if (msc_conf_of(kind) == nullptr) return MSC_ERR_NOT_INIT;
  if (paramName == nullptr || paramValue == nullptr || valueLen == nullptr) return MSC_ERR_INVALID_ARG;
  void *session = session_id_to_sess(sessions(), sessionID, kind);
  return get_msc_param(sess_resource(kind, session), paramName, paramValue, valueLen);
}

}  // namespace

// ---------------------------------------------------------------- common family

int MSPLogin(const char *userName, const char *password, const char *params) {
  // The login order is engine, record, instance, then com_login. From the record on, each failure
  // goes through undo_login, which takes down whatever exists by then.
  const bool made = msc_conf_of(MSC_KIND_COMMON) == nullptr;
  int result = made ? msc_init() : MSC_OK;  // first, so that the entry line reaches the log
  log_info("MSPLogin| enter, userName=%s, params=%s", text_or_null(userName), text_or_null(params));  // no password
  // A second login while the first one stands returns success without looking at the new name or
  // password. Changing the user therefore takes MSPLogout first.
  if (!made || result != MSC_OK) return leave("MSPLogin", result);
  result = create_conf_inst(params, MSC_KIND_COMMON);
  if (result != MSC_OK) return undo_login("MSPLogin", result);
  auto *instance = static_cast<com_inst *>(new_sess(sessions(), MSC_KIND_COMMON));
  if (instance == nullptr) {
    log_error("MSPLogin| create msp common instance failed");
    return undo_login("MSPLogin", MSC_ERR_CREATE_INSTANCE);
  }
  result = com_login(instance, userName, password);
  // A refused login removes the record too. If it stayed, the next MSPLogin would take the early
  // exit above and report success.
  return result == MSC_OK ? leave("MSPLogin", MSC_OK) : undo_login("MSPLogin", result);
}

const char *MSPUploadData(const char *dataName, void *data, unsigned int dataLen, const char *params, int *errorCode) {
  log_info("MSPUploadData| enter, dataName=%s, dataLen=%u, params=%s", text_or_null(dataName), dataLen,
           text_or_null(params));
  // The instance can exist while no user is logged in, so both conditions are tested. This path
  // writes its own error line and therefore sets errorCode by hand instead of using leave_with.
  com_inst *instance = common_instance();
  if (instance == nullptr || !instance->logged_in) {
    log_error("MSPUploadData| leave, not login!");
    if (errorCode != nullptr) *errorCode = MSC_ERR_NOT_LOGIN;
    return nullptr;
  }
  const char *upload_id = nullptr;
  int result = com_upload_data(instance, dataName, data, dataLen, params, &upload_id);
  // The id is handed out only on success, so whatever com_upload_data left in it on failure does
  // not reach the caller.
  return leave_with<const char>("MSPUploadData", result, errorCode, result == MSC_OK ? upload_id : nullptr);
}

const void *MSPDownloadData(const char *params, unsigned int *dataLen, int *errorCode) {
  log_info("MSPDownloadData| enter, params=%s", text_or_null(params));
  // Cleared before the first check, so early returns and failed downloads report a length of 0
  // with their null pointer.
  if (dataLen != nullptr) *dataLen = 0;
  com_inst *instance = common_instance();
  if (instance == nullptr || !instance->logged_in) {
    log_error("MSPDownloadData| leave, not login!");
    if (errorCode != nullptr) *errorCode = MSC_ERR_NOT_LOGIN;
    return nullptr;
  }
  const void *data = nullptr;
  // Collected in a local variable because dataLen is optional; a caller that passes null still
  // gets the data pointer, just not its size.
  uint32_t length = 0;
  int result = com_download_data(instance, params, &data, &length);
  if (result == MSC_OK && dataLen != nullptr) *dataLen = length;
  return leave_with<const void>("MSPDownloadData", result, errorCode, result == MSC_OK ? data : nullptr);
}

int MSPLogout() {
  log_info("MSPLogout| enter");
  // Nothing was set up, so there is nothing to shut down. Going through undo_login here would call
  // msc_fini without its msc_init.
  if (msc_conf_of(MSC_KIND_COMMON) == nullptr) return leave("MSPLogout", MSC_OK);
  // The logout needs the live instance and so comes before the release. Its result is not used:
  // the teardown goes on even if the server did not take the logout.
  if (com_inst *instance = common_instance(); instance != nullptr) usr_logout(instance);
  return undo_login("MSPLogout", MSC_OK);
}

// ---------------------------------------------------------------- recognition family

int QISRInit(const char *configs) { return family_init("QISRInit", MSC_KIND_RECOG, configs); }

// Builds the session in steps: the object, its info record, the recognition start, then a local
// session if that engine serves it. The id is generated last on both routes, so a session that
// failed to start never has one to give away.
const char *QISRSessionBegin(const char *grammarList, const char *params, int *errorCode) {
  log_info("QISRSessionBegin| enter, grammarList=%s, params=%s", text_or_null(grammarList), text_or_null(params));
  common_conf *record = msc_conf_of(MSC_KIND_RECOG);
  if (record == nullptr) return leave_with<const char>("QISRSessionBegin", MSC_ERR_NOT_INIT, errorCode);
  auto *object = static_cast<recognizer *>(new_sess(sessions(), MSC_KIND_RECOG));
  if (object == nullptr) {
    log_error("QISRSessionBegin| create recognizer instance failed");
    return leave_with<const char>("QISRSessionBegin", MSC_ERR_CREATE_INSTANCE, errorCode);
  }
  sess_info_store *info = msc_engine()->info;
  // The info record must be ready before the start below, because a failed start is written into
  // it.
  prepare_info_inst(info, SESS_KIND_RECOG);
  int result = recog_session_begin(object, grammarList, params);
  if (result != MSC_OK) {
    add_err_info(info, SESS_KIND_RECOG, "recog_session_begin", result);
    // Released by kind, since no session id exists at this point. After this line object must not
    // be used.
    release_sess(sessions(), MSC_KIND_RECOG);
    return leave_with<const char>("QISRSessionBegin", result, errorCode);
  }
  // Asked only after recog_session_begin has succeeded, because the answer depends on the
  // session's net_enabled flag. The network route is complete here.
  if (!recog_is_local(object)) {
    generate_sessionId(object->resource, "@recognizer");
    // The caller receives the text held by the session's resource, not a copy made for it.
    return leave_with<const char>("QISRSessionBegin", MSC_OK, errorCode, object->resource->session_id);
  }
  int local_error = MSC_OK;
  object->local = local_recog_session_begin(grammarList, params, &local_error);
  // Without a local session the recognizer would be useless to the later calls, which pass
  // object->local on. It is released, and the caller gets a code and no id.
  if (object->local == nullptr) {
    release_sess(sessions(), MSC_KIND_RECOG);
    log_error("QISRSessionBegin| the local engine gave no session.");
    // No session is never reported as success, whatever the local engine said.
    return leave_with<const char>("QISRSessionBegin", local_error == MSC_OK ? MSC_ERR_NOT_ALLOWED : local_error,
                                  errorCode);
  }
  generate_sessionId(object->resource, "@recognizer");
  return leave_with<const char>("QISRSessionBegin", MSC_OK, errorCode, object->resource->session_id);
}

// Checks run from the family to the session, the status pointers and the size before audio goes to
// the local engine or the network. A refused call hands over no audio.
int QISRAudioWrite(const char *sessionID, const void *waveData, unsigned int waveLen, int audioStatus, int *epStatus,
                   int *recStatus) {
  log_info("QISRAudioWrite| enter, sessionID=%s, waveLen=%u, audioStatus=%d", text_or_null(sessionID), waveLen,
           audioStatus);
  recog_conf *config = msc_engine()->recog;
  if (msc_conf_of(MSC_KIND_RECOG) == nullptr || config == nullptr) return leave("QISRAudioWrite", MSC_ERR_NOT_INIT);
  recognizer *object = recognizer_of(sessionID);
  if (object == nullptr) {
    log_error("QISRAudioWrite| invalid session id.");
    return leave("QISRAudioWrite", MSC_ERR_INVALID_SESSION);
  }
  if (epStatus == nullptr || recStatus == nullptr) {
    log_error("QISRAudioWrite| null param(s)");
    return leave("QISRAudioWrite", MSC_ERR_INVALID_ARG);
  }
  // A length equal to max_audio_size still passes. Zero passes too, so a call that carries just an
  // audioStatus gets through.
  if (waveLen > static_cast<unsigned int>(config->max_audio_size)) {
    log_error("QISRAudioWrite| leave, wave length=%d out of [0, %d].", static_cast<int>(waveLen),
              config->max_audio_size);
    return leave("QISRAudioWrite", MSC_ERR_INVALID_VALUE);
  }
  // The local engine's code goes straight back to the caller; session info records failures of the
  // network route alone.
  if (recog_is_local(object)) {
    log_info("QISRAudioWrite| write audio into local asr engine.");
    return leave("QISRAudioWrite",
                 local_audio_write(object->local, waveData, waveLen, audioStatus, epStatus, recStatus));
  }
  int result = recog_audio_write(object, waveData, waveLen, audioStatus, epStatus, recStatus);
  if (result != MSC_OK) add_err_info(msc_engine()->info, SESS_KIND_RECOG, "recog_audio_write", result);
  return leave("QISRAudioWrite", result);
}

const char *QISRGetResult(const char *sessionID, int *rsltStatus, int waitTime, int *errorCode) {
  log_debug("QISRGetResult| enter, sessionID=%s, waitTime=%d", text_or_null(sessionID), waitTime);
  if (msc_conf_of(MSC_KIND_RECOG) == nullptr)
    return leave_with<const char>("QISRGetResult", MSC_ERR_NOT_INIT, errorCode);
  recognizer *object = recognizer_of(sessionID);
  if (object == nullptr) {
    log_error("QISRGetResult| invalid session id.");
    return leave_with<const char>("QISRGetResult", MSC_ERR_INVALID_SESSION, errorCode);
  }
  // Checked before the route is chosen, so both engines can write the status without a test of
  // their own.
  if (rsltStatus == nullptr) return leave_with<const char>("QISRGetResult", MSC_ERR_INVALID_ARG, errorCode);
  if (recog_is_local(object)) {
    log_debug("QISRGetResult| get result from local asr engine.");
    int local_error = MSC_OK;
    const char *text = local_get_result(object->local, rsltStatus, waitTime, &local_error);
    return leave_poll(local_error, errorCode, text);
  }
  const char *text = nullptr;
  int result = recog_get_result(object, static_cast<uint32_t>(waitTime), &text, rsltStatus);
  if (result != MSC_OK) add_err_info(msc_engine()->info, SESS_KIND_RECOG, "recog_get_result", result);
  // Success with a null text is the ordinary answer while recognition is still running, not an
  // error.
  return leave_poll(result, errorCode, text);
}

const char *QISRUploadData(const char *sessionID, const char *dataName, void *data, int dataLen, const char *params,
                           int *errorCode) {
  log_info("QISRUploadData| enter, sessionID=%s, dataName=%s, dataLen=%d, params=%s", text_or_null(sessionID),
           text_or_null(dataName), dataLen, text_or_null(params));
  if (msc_conf_of(MSC_KIND_RECOG) == nullptr)
    return leave_with<const char>("QISRUploadData", MSC_ERR_NOT_INIT, errorCode);
  // The arguments are checked before the session here, so bad ones are reported even with an
  // unknown id. Refusing dataLen of 0 or less also keeps the cast to unsigned below from wrapping.
  if (dataName == nullptr || data == nullptr || params == nullptr || dataLen <= 0) {
    log_error("QISRUploadData| null or invalid param(s)");
    return leave_with<const char>("QISRUploadData", MSC_ERR_INVALID_ARG, errorCode);
  }
  recognizer *object = recognizer_of(sessionID);
  if (object == nullptr) {
    log_error("QISRUploadData| invalid session id.");
    return leave_with<const char>("QISRUploadData", MSC_ERR_INVALID_SESSION, errorCode);
  }
  const char *id = nullptr;
  int result = recog_upload_data(object, dataName, data, static_cast<uint32_t>(dataLen), params, &id);
  if (result != MSC_OK) add_err_info(msc_engine()->info, SESS_KIND_RECOG, "recog_upload_data", result);
  return leave_with<const char>("QISRUploadData", result, errorCode, result == MSC_OK ? id : nullptr);
}

// Closing runs in a fixed order: local session, recognition, release of the object, and last the
// session info. The info lives in the engine's store, so it can still be completed once the
// session is gone.
int QISRSessionEnd(const char *sessionID, const char *hints) {
  log_info("QISRSessionEnd| enter, sessionID=%s, hints=%s", text_or_null(sessionID), text_or_null(hints));
  if (msc_conf_of(MSC_KIND_RECOG) == nullptr) return leave("QISRSessionEnd", MSC_ERR_NOT_INIT);
  sess_info_store *info = msc_engine()->info;
  recognizer *object = recognizer_of(sessionID);
  if (object == nullptr) {
    log_error("QISRSessionEnd| invalid session id.");
    // The current info record is pushed even without a session, since a failed QISRSessionBegin
    // writes its error there and does not push it itself.
    pushback_current_info_inst(info, SESS_KIND_RECOG, SESS_INFO_ERR, net_type_name());
    return leave("QISRSessionEnd", MSC_ERR_INVALID_SESSION);
  }
  // object->local is reached through the recognizer, so the local session has to end before the
  // release below.
  if (recog_is_local(object)) local_recog_session_end(object->local, hints);
  const int result = recog_session_end(object);
  release_sess(sessions(), MSC_KIND_RECOG);
  // Hints and error must be added before the two pushes, which hand the current record over. The
  // hints are passed as an argument and not as the format, so a percent sign in them stays plain
  // text.
  if (hints != nullptr) append_info_descr(info, SESS_KIND_RECOG, "hints=%s", hints);
  if (result != MSC_OK) add_err_info(info, SESS_KIND_RECOG, "recog_session_end", result);
  pushback_current_info_inst(info, SESS_KIND_RECOG, SESS_INFO_ERR, net_type_name());
  pushback_current_info_inst(info, SESS_KIND_RECOG, SESS_INFO_PERF, net_type_name());
  // leave() is not used here: with hints the line shows the caller's reason instead of the code.
  // The return value is the same either way.
  if (hints != nullptr) {
    log_info("QISRSessionEnd| leave, reason: %s.", hints);
  } else {
    log_info("QISRSessionEnd| leave ok, ret = %d.", result);
  }
  return result;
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

// The recognition counterpart chooses between the network and a local session at this point; here
// the single call to synth_session_begin covers the start, and the id follows once it has
// succeeded.
const char *QTTSSessionBegin(const char *params, int *errorCode) {
  log_info("QTTSSessionBegin| enter, params=%s", text_or_null(params));
  if (msc_conf_of(MSC_KIND_SYNTH) == nullptr)
    return leave_with<const char>("QTTSSessionBegin", MSC_ERR_NOT_INIT, errorCode);
  auto *object = static_cast<synthesizer *>(new_sess(sessions(), MSC_KIND_SYNTH));
  if (object == nullptr) {
    log_error("QTTSSessionBegin| create synthesizer instance failed");
    return leave_with<const char>("QTTSSessionBegin", MSC_ERR_CREATE_INSTANCE, errorCode);
  }
  sess_info_store *info = msc_engine()->info;
  prepare_info_inst(info, SESS_KIND_SYNTH);
  int result = synth_session_begin(object, params);
  if (result != MSC_OK) {
    add_err_info(info, SESS_KIND_SYNTH, "synth_session_begin", result);
    release_sess(sessions(), MSC_KIND_SYNTH);
    return leave_with<const char>("QTTSSessionBegin", result, errorCode);
  }
  generate_sessionId(object->resource, "@synthesizer");
  return leave_with<const char>("QTTSSessionBegin", MSC_OK, errorCode, object->resource->session_id);
}

int QTTSTextPut(const char *sessionID, const char *textString, int textLen, const char *params) {
  log_info("QTTSTextPut| enter, sessionID=%s, textLen=%d, params=%s", text_or_null(sessionID), textLen,
           text_or_null(params));
  if (msc_conf_of(MSC_KIND_SYNTH) == nullptr) return leave("QTTSTextPut", MSC_ERR_NOT_INIT);
  synthesizer *object = synthesizer_of(sessionID);
  if (object == nullptr) {
    log_error("QTTSTextPut| invalid session id.");
    return leave("QTTSTextPut", MSC_ERR_INVALID_SESSION);
  }
  if (textString == nullptr) {
    log_error("QTTSTextPut| textString: null string.");
    return leave("QTTSTextPut", MSC_ERR_INVALID_ARG);
  }
  // A negative length would turn into a huge unsigned one in the cast below; -1 would become
  // 4294967295. Zero is let through.
  if (textLen < 0) return leave("QTTSTextPut", MSC_ERR_INVALID_VALUE);
  int result = synth_text_put(object, textString, static_cast<uint32_t>(textLen), params);
  if (result != MSC_OK) add_err_info(msc_engine()->info, SESS_KIND_SYNTH, "synth_text_put", result);
  return leave("QTTSTextPut", result);
}

const void *QTTSAudioGet(const char *sessionID, unsigned int *audioLen, int *synthStatus, int *errorCode) {
  log_info("QTTSAudioGet| enter, sessionID=%s", text_or_null(sessionID));
  // Set before the checks, so a caller that ignores errorCode sees an empty block after a failure
  // and not the length of the previous one.
  if (audioLen != nullptr) *audioLen = 0;
  if (msc_conf_of(MSC_KIND_SYNTH) == nullptr)
    return leave_with<const void>("QTTSAudioGet", MSC_ERR_NOT_INIT, errorCode);
  synthesizer *object = synthesizer_of(sessionID);
  if (object == nullptr) {
    log_error("QTTSAudioGet| invalid session id.");
    return leave_with<const void>("QTTSAudioGet", MSC_ERR_INVALID_SESSION, errorCode);
  }
  // Both are needed on the way out: the length to use the audio, the status to know when to stop
  // asking.
  if (audioLen == nullptr || synthStatus == nullptr) {
    log_error("QTTSAudioGet| null param(s).");
    return leave_with<const void>("QTTSAudioGet", MSC_ERR_INVALID_ARG, errorCode);
  }
  const void *audio = nullptr;
  uint32_t length = 0;
  int result = synth_audio_get(object, &audio, &length, synthStatus);
  if (result != MSC_OK) add_err_info(msc_engine()->info, SESS_KIND_SYNTH, "synth_audio_get", result);
  *audioLen = result == MSC_OK ? length : 0;
  return leave_with<const void>("QTTSAudioGet", result, errorCode, result == MSC_OK ? audio : nullptr);
}

const char *QTTSAudioInfo(const char *sessionID) {
  log_info("QTTSAudioInfo| enter, sessionID=%s", text_or_null(sessionID));
  // The id is looked up only when the family is initialised. There is no errorCode parameter, so
  // null is the one sign of failure and covers both causes.
  synthesizer *object = msc_conf_of(MSC_KIND_SYNTH) == nullptr ? nullptr : synthesizer_of(sessionID);
  if (object == nullptr) {
    log_error("QTTSAudioInfo| invalid session id.");
    return nullptr;
  }
  return synth_audio_info(object);
}

int QTTSSessionEnd(const char *sessionID, const char *hints) {
  log_info("QTTSSessionEnd| enter, sessionID=%s, hints=%s", text_or_null(sessionID), text_or_null(hints));
  if (msc_conf_of(MSC_KIND_SYNTH) == nullptr) return leave("QTTSSessionEnd", MSC_ERR_NOT_INIT);
  sess_info_store *info = msc_engine()->info;
  // Read once up front for all the pushes below. The check on the line before makes the
  // dereference possible.
  const char *net_type = msc_conf_of(MSC_KIND_SYNTH)->net_type_name;
  synthesizer *object = synthesizer_of(sessionID);
  if (object == nullptr) {
    log_error("QTTSSessionEnd| invalid session id.");
    pushback_current_info_inst(info, SESS_KIND_SYNTH, SESS_INFO_ERR, net_type);
    return leave("QTTSSessionEnd", MSC_ERR_INVALID_SESSION);
  }
  const int result = synth_session_end(object);
  // The object is gone after this line; what follows works on the info store, the result and the
  // caller's hints.
  release_sess(sessions(), MSC_KIND_SYNTH);
  if (result != MSC_OK) add_err_info(info, SESS_KIND_SYNTH, "synth_session_end", result);
  pushback_current_info_inst(info, SESS_KIND_SYNTH, SESS_INFO_ERR, net_type);
  pushback_current_info_inst(info, SESS_KIND_SYNTH, SESS_INFO_PERF, net_type);
  // The hints get a line of their own and leave() still logs the code. Unlike recognition, they
  // are not added to the session info.
  if (hints != nullptr) log_info("QTTSSessionEnd| reason: %s.", hints);
  return leave("QTTSSessionEnd", result);
}

int QTTSFini() {
  log_info("QTTSFini| enter");
  return family_fini("QTTSFini", MSC_KIND_SYNTH);
}

int QTTSGetParam(const char *sessionID, const char *paramName, char *paramValue, unsigned int *valueLen) {
  log_info("QTTSGetParam| enter, sessionID=%s, paramName=%s", text_or_null(sessionID), text_or_null(paramName));
  return leave("QTTSGetParam", family_get_param(MSC_KIND_SYNTH, sessionID, paramName, paramValue, valueLen));
}
