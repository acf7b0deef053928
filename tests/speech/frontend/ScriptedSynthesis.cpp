/*
 * The QTTS* functions at the end forward to one process-wide Synthesis, which a test scripts and
 * reads through the same get(). Calls have to come in the engine's order: init sets the flag
 * sessionBegin demands, and sessionBegin hands out the id that text, audio, info and end calls are
 * checked against. A call with another id, or with no session open, is refused. Each audioGet that
 * passes the check takes one block off the script and may update what audioInfo answers. One mutex
 * guards the state and is let go only while a poll is held or stalls.
 */
#include "speech/frontend/ScriptedSynthesis.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "speech/engine/msc_api.h"

namespace scripted {

Synthesis& Synthesis::get() {
  static Synthesis synthesis;
  return synthesis;
}

// The session counter is left running, so ids are not reused between tests: a late call that still
// carries "tts-session-1" cannot match a later test's "tts-session-2".
void Synthesis::reset() {
  std::lock_guard lock(mutex_);
  holding_ = false;
  released_.notify_all();
  initCode_ = sessionBeginCode_ = textPutCode_ = 0;
  script_.clear();
  initialised_ = open_ = false;
  held_ = gets_ = sessionEnds_ = finis_ = 0;
  initConfigs_.clear();
  sessionParams_.clear();
  texts_.clear();
  info_.clear();
}

void Synthesis::setInitCode(int code) {
  std::lock_guard lock(mutex_);
  initCode_ = code;
}
void Synthesis::setSessionBeginCode(int code) {
  std::lock_guard lock(mutex_);
  sessionBeginCode_ = code;
}
void Synthesis::setTextPutCode(int code) {
  std::lock_guard lock(mutex_);
  textPutCode_ = code;
}
void Synthesis::queueBlock(SynthBlock block) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(block));
}
void Synthesis::holdAudio(bool hold) {
  std::lock_guard lock(mutex_);
  holding_ = hold;
  // Waiters look at holding_ again when woken, so notifying is harmless when a hold is being set.
  released_.notify_all();
}

std::vector<std::string> Synthesis::initConfigs() const {
  std::lock_guard lock(mutex_);
  return initConfigs_;
}
std::vector<std::string> Synthesis::sessionParams() const {
  std::lock_guard lock(mutex_);
  return sessionParams_;
}
std::vector<std::string> Synthesis::texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}
int Synthesis::audioGets() const {
  std::lock_guard lock(mutex_);
  return gets_;
}
int Synthesis::heldGets() const {
  std::lock_guard lock(mutex_);
  return held_;
}
int Synthesis::sessionEnds() const {
  std::lock_guard lock(mutex_);
  return sessionEnds_;
}
int Synthesis::finis() const {
  std::lock_guard lock(mutex_);
  return finis_;
}
bool Synthesis::sessionOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

int Synthesis::init(const char* configs) {
  std::lock_guard lock(mutex_);
  // Recorded before the scripted code is looked at, so a failed initialisation shows up in the
  // record too.
  initConfigs_.emplace_back(configs ? configs : "");
  if (initCode_ != 0) return initCode_;
  initialised_ = true;
  return 0;
}

// The returned pointer is into sessionId_, so it lasts only until the next session begins.
// Beginning again without an end replaces the id, and the earlier one is refused from then on.
const char* Synthesis::sessionBegin(const char* params, int* code) {
  std::lock_guard lock(mutex_);
  sessionParams_.emplace_back(params ? params : "");
  if (!initialised_) {
    *code = 10111;
    return nullptr;
  }
  if (sessionBeginCode_ != 0) {
    *code = sessionBeginCode_;
    return nullptr;
  }
  sessionId_ = "tts-session-" + std::to_string(++sessions_);
  open_ = true;
  info_.clear();
  *code = 0;
  return sessionId_.c_str();
}

int Synthesis::textPut(const char* id, const char* text, int length) {
  std::lock_guard lock(mutex_);
  if (!open_ || sessionId_ != id) return 10108;
  // The length decides what is kept, not a terminator. A text answered with a scripted error is
  // still recorded; one for a refused session is not.
  texts_.emplace_back(text, static_cast<std::size_t>(length));
  return textPutCode_;
}

const void* Synthesis::audioGet(const char* id, unsigned* length, int* status, int* code) {
  std::unique_lock lock(mutex_);
  ++gets_;
  if (holding_) {
    ++held_;
    // Waiting gives up the mutex, so a test can end the session or queue blocks meanwhile. The
    // session check comes after the wait for that reason: a poll whose session ended while it was
    // held answers 10108.
    released_.wait(lock, [this] { return !holding_; });
    --held_;
  }
  *length = 0;
  if (!open_ || sessionId_ != id) {
    *code = 10108;
    return nullptr;
  }
  SynthBlock block;
  if (!script_.empty()) {
    block = std::move(script_.front());
    script_.pop_front();
  } else {
    // With the script used up, the poll reports the text as done, without audio or error, so a
    // test that queues nothing still ends.
    block.status = 2;
  }
  if (block.stallMs > 0) {
    // Sleeping without the mutex lets other calls in. The block has already left the script, so
    // another poll meanwhile gets the next one.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(block.stallMs));
    lock.lock();
  }
  *status = block.status;
  *code = block.code;
  // A block with ced 12 makes audioInfo answer "ced=12"; a following block with -1 leaves that
  // answer standing.
  if (block.ced >= 0) info_ = "ced=" + std::to_string(block.ced);
  // The member keeps the bytes alive after the return; the next block answered replaces them.
  lastAudio_ = std::move(block.audio);
  *length = static_cast<unsigned>(lastAudio_.size());
  return lastAudio_.empty() ? nullptr : lastAudio_.data();
}

const char* Synthesis::audioInfo(const char* id) {
  std::lock_guard lock(mutex_);
  if (!open_ || sessionId_ != id) return nullptr;
  return info_.c_str();
}

int Synthesis::sessionEnd(const char* id) {
  std::lock_guard lock(mutex_);
  if (!open_ || sessionId_ != id) return 10108;
  open_ = false;
  // Only an accepted end counts: a second end for the same id gets 10108 and leaves the count
  // alone.
  ++sessionEnds_;
  return 0;
}

// Closes an open session without counting a session end, so a test can tell whether the session
// was ended on its own first.
int Synthesis::fini() {
  std::lock_guard lock(mutex_);
  ++finis_;
  initialised_ = false;
  open_ = false;
  return 0;
}

int Synthesis::getParam(const char*, const char* name, char* value, unsigned* length) {
  if (!name || !value || !length) return 10106;
  std::lock_guard lock(mutex_);
  if (!initialised_) return 10111;
  // The session id plays no part: "upflow" answers "120" with length 3, and any other name "4096"
  // with length 4.
  const std::string v = std::string(name) == "upflow" ? "120" : "4096";
  std::snprintf(value, *length + 1, "%s", v.c_str());
  *length = static_cast<unsigned>(v.size());
  return 0;
}

}  // namespace scripted

using scripted::Synthesis;

int QTTSInit(const char* configs) { return Synthesis::get().init(configs); }
const char* QTTSSessionBegin(const char* params, int* errorCode) {
  return Synthesis::get().sessionBegin(params, errorCode);
}
int QTTSTextPut(const char* sessionID, const char* textString, int textLen, const char*) {
  if (!textString) return 10106;
  // Has to come before the cast to size_t in textPut, where -1 would turn into the largest
  // possible length.
  if (textLen < 0) return 10107;
  return Synthesis::get().textPut(sessionID, textString, textLen);
}
const void* QTTSAudioGet(const char* sessionID, unsigned int* audioLen, int* synthStatus, int* errorCode) {
  return Synthesis::get().audioGet(sessionID, audioLen, synthStatus, errorCode);
}
const char* QTTSAudioInfo(const char* sessionID) { return Synthesis::get().audioInfo(sessionID); }
int QTTSSessionEnd(const char* sessionID, const char*) { return Synthesis::get().sessionEnd(sessionID); }
int QTTSFini() { return Synthesis::get().fini(); }
int QTTSGetParam(const char* sessionID, const char* paramName, char* paramValue, unsigned int* valueLen) {
  return Synthesis::get().getParam(sessionID, paramName, paramValue, valueLen);
}
