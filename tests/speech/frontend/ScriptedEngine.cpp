/*
 * Stands in for the speech engine behind its C entry points: the front end calls those, and the
 * tests script the answers and read back what was asked. Both sides meet in one Engine object
 * whose state is guarded by one mutex. A test queues answers or sets a hold, the front end's
 * threads call in and may wait on the condition variable, and the test sees from the counters when
 * a call is held and then lets it go. One session is open at a time, and calls are matched to it
 * by its id. As the object outlives each test, reset() has to run before the next one.
 */
#include "speech/frontend/ScriptedEngine.h"

#include "speech/engine/msc_api.h"

#include <unistd.h>

namespace scripted {

// Made on first use, which C++ guarantees to happen once even when several threads arrive
// together.
Engine& Engine::get() {
  static Engine engine;
  return engine;
}

// Dropping the holds and notifying lets go of threads still waiting from an earlier test.
// sessions_ is left out on purpose of the clearing: ids go on counting, so a late call with an old
// id cannot match a new session.
void Engine::reset() {
  std::lock_guard lock(mutex_);
  holding_ = holdingInit_ = initWaiting_ = holdingWrites_ = holdingUploads_ = false;
  initThread_ = 0;
  released_.notify_all();
  initCode_ = sessionBeginCode_ = loginCode_ = downloadCode_ = 0;
  writeScript_.clear();
  pollScript_.clear();
  defaultPoll_ = {};
  uploadId_ = "keylist-1";
  uploadCode_ = 0;
  download_.clear();
  initConfigs_.clear();
  sessionParams_.clear();
  grammarLists_.clear();
  logins_.clear();
  downloads_.clear();
  uploads_.clear();
  writes_.clear();
  polls_ = sessionEnds_ = finis_ = logouts_ = held_ = heldWrites_ = heldUploads_ = answeredUploads_ = 0;
  open_ = initialised_ = false;
}

void Engine::setInitCode(int code) {
  std::lock_guard lock(mutex_);
  initCode_ = code;
}
void Engine::setSessionBeginCode(int code) {
  std::lock_guard lock(mutex_);
  sessionBeginCode_ = code;
}
// Each queued answer is used once, in the order queued. When none is left, a write gets a default
// WriteAnswer and a poll gets defaultPoll_.
void Engine::queueWrite(WriteAnswer answer) {
  std::lock_guard lock(mutex_);
  writeScript_.push_back(answer);
}
void Engine::queuePoll(PollAnswer answer) {
  std::lock_guard lock(mutex_);
  pollScript_.push_back(std::move(answer));
}
void Engine::setDefaultPoll(PollAnswer answer) {
  std::lock_guard lock(mutex_);
  defaultPoll_ = std::move(answer);
}
// Notifying when a hold is set does no harm, since a woken thread checks the flag again and goes
// back to sleep. The other holds work the same way, each with its own flag on the shared condition
// variable.
void Engine::holdPolls(bool hold) {
  std::lock_guard lock(mutex_);
  holding_ = hold;
  released_.notify_all();
}
void Engine::holdInit(bool hold) {
  std::lock_guard lock(mutex_);
  holdingInit_ = hold;
  released_.notify_all();
}
void Engine::holdWrites(bool hold) {
  std::lock_guard lock(mutex_);
  holdingWrites_ = hold;
  released_.notify_all();
}
void Engine::holdUploads(bool hold) {
  std::lock_guard lock(mutex_);
  holdingUploads_ = hold;
  released_.notify_all();
}

pid_t Engine::initThread() const {
  std::lock_guard lock(mutex_);
  return initThread_;
}

bool Engine::initWaiting() const {
  std::lock_guard lock(mutex_);
  return initWaiting_;
}
void Engine::setUploadAnswer(const std::string& id, int code) {
  std::lock_guard lock(mutex_);
  uploadId_ = id;
  uploadCode_ = code;
}
void Engine::setLoginCode(int code) {
  std::lock_guard lock(mutex_);
  loginCode_ = code;
}
void Engine::setDownload(std::string payload, int code) {
  std::lock_guard lock(mutex_);
  download_ = std::move(payload);
  downloadCode_ = code;
}

// The lists are handed out as copies made under the lock, so a test can look through them while
// the engine's threads go on adding.
std::vector<std::string> Engine::initConfigs() const {
  std::lock_guard lock(mutex_);
  return initConfigs_;
}
std::vector<std::string> Engine::sessionParams() const {
  std::lock_guard lock(mutex_);
  return sessionParams_;
}
std::vector<std::string> Engine::grammarLists() const {
  std::lock_guard lock(mutex_);
  return grammarLists_;
}
std::vector<AudioWrite> Engine::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}
int Engine::polls() const {
  std::lock_guard lock(mutex_);
  return polls_;
}
// Counts the polls that have met a hold since the last reset. Releasing them does not lower it, so
// a test may wait for an exact number without racing the release; the write and upload counters
// behave alike.
int Engine::heldPolls() const {
  std::lock_guard lock(mutex_);
  return held_;
}
int Engine::heldWrites() const {
  std::lock_guard lock(mutex_);
  return heldWrites_;
}
int Engine::heldUploads() const {
  std::lock_guard lock(mutex_);
  return heldUploads_;
}
int Engine::answeredUploads() const {
  std::lock_guard lock(mutex_);
  return answeredUploads_;
}
int Engine::sessionEnds() const {
  std::lock_guard lock(mutex_);
  return sessionEnds_;
}
int Engine::finis() const {
  std::lock_guard lock(mutex_);
  return finis_;
}
bool Engine::sessionOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}
std::vector<std::string> Engine::logins() const {
  std::lock_guard lock(mutex_);
  return logins_;
}
std::vector<std::string> Engine::downloads() const {
  std::lock_guard lock(mutex_);
  return downloads_;
}
std::vector<std::string> Engine::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}
int Engine::logouts() const {
  std::lock_guard lock(mutex_);
  return logouts_;
}

int Engine::init(const char* configs) {
  std::unique_lock lock(mutex_);
  // The flag and the thread id are set before the wait, so a test can read them while the call is
  // held. The configuration is recorded only after it.
  initWaiting_ = holdingInit_;
  initThread_ = gettid();
  // Waiting gives the mutex up, which is what lets the test thread call holdInit(false) at all.
  released_.wait(lock, [this] { return !holdingInit_; });
  initWaiting_ = false;
  initConfigs_.push_back(configs ? configs : "");
  // A failed init is still listed in initConfigs_ but leaves initialised_ as it was.
  if (initCode_ == 0) initialised_ = true;
  return initCode_;
}

// The arguments are recorded before the checks, so refused attempts show up in the lists as well.
// A missing init is answered first, then a scripted code, then 10129 for a session that is already
// open.
const char* Engine::sessionBegin(const char* grammar, const char* params, int* code) {
  std::lock_guard lock(mutex_);
  grammarLists_.push_back(grammar ? grammar : "");
  sessionParams_.push_back(params ? params : "");
  if (!initialised_) {
    *code = 10111;
    return nullptr;
  }
  if (sessionBeginCode_ != 0 || open_) {
    *code = sessionBeginCode_ != 0 ? sessionBeginCode_ : 10129;
    return nullptr;
  }
  *code = 0;
  open_ = true;
  // The ids run "sid-1@recognizer", "sid-2@recognizer" and so on. The returned pointer is into
  // sessionId_, so it holds only until the next successful begin.
  sessionId_ = "sid-" + std::to_string(++sessions_) + "@recognizer";
  return sessionId_.c_str();
}

int Engine::audioWrite(const char* id, const void* data, unsigned length, int status, int* ep, int* recog) {
  std::unique_lock lock(mutex_);
  // The hold comes before the session check, so a write held across a cancel is judged by the
  // session that is open when it wakes.
  if (holdingWrites_) {
    ++heldWrites_;
    released_.wait(lock, [this] { return !holdingWrites_; });
  }
  // A session of an earlier attempt (or of an earlier test, or ended while the write was held) is
  // unknown here.
  if (!open_ || sessionId_ != id) return 10108;
  writes_.push_back({length, status, std::string(static_cast<const char*>(data), length)});
  WriteAnswer answer;
  // Only writes with status 2 take a scripted answer. The closing write, which comes with status
  // 4, leaves the queue alone, so an answer meant for audio is not used up by a stop.
  if (!writeScript_.empty() && status == 2) {
    answer = writeScript_.front();
    writeScript_.pop_front();
  }
  *ep = answer.epStatus;
  *recog = answer.recogStatus;
  return answer.code;
}

const char* Engine::getResult(const char* id, int* status, int* code) {
  std::unique_lock lock(mutex_);
  // Checked before the hold, the reverse of audioWrite(): a poll that got in keeps its right to an
  // answer even if its session ends while it waits. That is how a test makes a result arrive after
  // a cancel. Refused polls are not counted.
  if (!open_ || sessionId_ != id) {
    *status = 0;
    *code = 10108;
    return nullptr;
  }
  ++polls_;
  if (holding_) {
    ++held_;
    released_.wait(lock, [this] { return !holding_; });
  }
  // Chosen after the wait, so an answer queued while the poll was held still reaches it.
  PollAnswer answer = defaultPoll_;
  if (!pollScript_.empty()) {
    answer = pollScript_.front();
    pollScript_.pop_front();
  }
  *status = answer.status;
  *code = answer.code;
  // Kept in a member because the caller gets a bare pointer, which must outlive this call; the
  // next poll overwrites the text.
  resultText_ = answer.text;
  return resultText_.c_str();
}

// session is null when the call comes through mspUpload(); such an upload is neither held nor
// checked against the open session. The record joins name, data and parameters with bars, as in
// "contact|红烧肉,鱼|dtt=keylist", and is made before the hold.
const char* Engine::upload(const char* session, const char* name, const void* data, int length, const char* params,
                           int* code) {
  std::unique_lock lock(mutex_);
  uploads_.push_back(std::string(name) + "|" +
                     std::string(static_cast<const char*>(data), static_cast<std::size_t>(length)) + "|" + params);
  if (session && holdingUploads_) {
    ++heldUploads_;
    released_.wait(lock, [this] { return !holdingUploads_; });
  }
  // Counted after the hold and before the session check, so an upload refused with 10108 counts as
  // answered too and a test can wait for it.
  ++answeredUploads_;
  if (session && (!open_ || sessionId_ != session)) {
    *code = 10108;
    return nullptr;
  }
  *code = uploadCode_;
  if (uploadCode_ != 0) return nullptr;
  // A copy of its own, so a later setUploadAnswer() does not change the text the caller was given.
  uploadReturn_ = uploadId_;
  return uploadReturn_.c_str();
}

// Ending a session twice, or with an old id, gives 10108 and is not counted, so sessionEnds_ holds
// only the sessions really closed.
int Engine::sessionEnd(const char* id) {
  std::lock_guard lock(mutex_);
  if (!open_ || sessionId_ != id) return 10108;
  ++sessionEnds_;
  open_ = false;
  return 0;
}

int Engine::fini() {
  std::lock_guard lock(mutex_);
  ++finis_;
  // From here on a session begin gets 10111 until another init succeeds.
  initialised_ = false;
  return 0;
}

int Engine::login(const char* user, const char* password, const char* params) {
  std::lock_guard lock(mutex_);
  logins_.push_back(std::string(user ? user : "") + "|" + (password ? password : "") + "|" + (params ? params : ""));
  return loginCode_;
}

const char* Engine::mspUpload(const char* name, const void* data, unsigned length, const char* params, int* code) {
  return upload(nullptr, name, data, static_cast<int>(length), params, code);
}

// On failure *length is left untouched. The pointer leads into download_ itself and holds until
// the payload is next set or reset.
const void* Engine::download(const char* params, unsigned* length, int* code) {
  std::lock_guard lock(mutex_);
  downloads_.push_back(params ? params : "");
  *code = downloadCode_;
  if (downloadCode_ != 0) return nullptr;
  *length = static_cast<unsigned>(download_.size());
  return download_.data();
}

int Engine::logout() {
  std::lock_guard lock(mutex_);
  ++logouts_;
  return 0;
}

}  // namespace scripted

// ---- the entry points the front end calls ----
using scripted::Engine;

// Defined outside the namespace, under the names the front end calls, so its calls end up in the
// scripted object.
int MSPLogin(const char* userName, const char* password, const char* params) {
  return Engine::get().login(userName, password, params);
}
const char* MSPUploadData(const char* dataName, void* data, unsigned int dataLen, const char* params, int* errorCode) {
  return Engine::get().mspUpload(dataName, data, dataLen, params, errorCode);
}
const void* MSPDownloadData(const char* params, unsigned int* dataLen, int* errorCode) {
  return Engine::get().download(params, dataLen, errorCode);
}
int MSPLogout() { return Engine::get().logout(); }
// The scripted engine writes no log: the folder it is given is not used.
int log_set_folder(const char*) { return 0; }
int QISRInit(const char* configs) { return Engine::get().init(configs); }
const char* QISRSessionBegin(const char* grammarList, const char* params, int* errorCode) {
  return Engine::get().sessionBegin(grammarList, params, errorCode);
}
int QISRAudioWrite(const char* sessionID, const void* waveData, unsigned int waveLen, int audioStatus, int* epStatus,
                   int* recStatus) {
  return Engine::get().audioWrite(sessionID, waveData, waveLen, audioStatus, epStatus, recStatus);
}
// The unnamed argument is ignored: a poll answers at once unless the test holds it.
const char* QISRGetResult(const char* sessionID, int* rsltStatus, int, int* errorCode) {
  return Engine::get().getResult(sessionID, rsltStatus, errorCode);
}
const char* QISRUploadData(const char* sessionID, const char* dataName, void* data, int dataLen, const char* params,
                           int* errorCode) {
  return Engine::get().upload(sessionID, dataName, data, dataLen, params, errorCode);
}
int QISRSessionEnd(const char* sessionID, const char*) { return Engine::get().sessionEnd(sessionID); }
int QISRFini() { return Engine::get().fini(); }
// The session id is ignored, so this answers without an open session too. "upflow" gives "1234"
// and any other name "56".
int QISRGetParam(const char*, const char* paramName, char* paramValue, unsigned int* valueLen) {
  const std::string value = std::string(paramName) == "upflow" ? "1234" : "56";
  // *valueLen comes in as the buffer's size and goes out as the text's length without its
  // terminator: "1234" needs 5 bytes and reports 4. A smaller buffer is left unwritten.
  if (*valueLen < value.size() + 1) return 10106;
  value.copy(paramValue, value.size());
  // std::string::copy adds no terminator, so it is set here.
  paramValue[value.size()] = '\0';
  *valueLen = static_cast<unsigned>(value.size());
  return 0;
}
