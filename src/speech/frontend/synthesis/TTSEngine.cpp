/*
 * Runs one synthesis session at a time on detached threads and passes what the engine returns to a
 * delegate. start claims the working flag; the worker then begins the session, puts the text as
 * GB18030 bytes and polls for audio until the engine is done, an error comes or cancel clears the
 * run flag. A session that has begun is closed in completeThread, which frees the working flag
 * before the delegate hears of it. Shared settings are copied out under mutex_, and neither engine
 * nor delegate is called while it is held.
 */
#include "speech/frontend/synthesis/TTSEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "speech/engine/msc_api.h"
#include "speech/frontend/recognition/RecognitionResult.h"
#include "speech/frontend/support/CommonUtility.h"
#include "speech/frontend/support/EngineFamilies.h"
#include "speech/frontend/support/EngineTraffic.h"

namespace {

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::mutex& instanceMutex() {
  static std::mutex m;
  return m;
}

// Weak, so this reference does not keep the engine alive: it is destroyed with its last outside
// holder, and a later instance() builds a new one.
std::weak_ptr<TTSEngine>& sharedEngine() {
  static std::weak_ptr<TTSEngine> engine;
  return engine;
}

}  // namespace

// The lock makes the look and the creation one step, so two callers cannot each build an engine.
// The constructor is private, which rules out make_shared and calls for a plain new.
std::shared_ptr<TTSEngine> TTSEngine::instance() {
  std::lock_guard lock(instanceMutex());
  if (auto engine = sharedEngine().lock()) return engine;
  std::shared_ptr<TTSEngine> engine(new TTSEngine());
  sharedEngine() = engine;
  return engine;
}

// Cannot run during a session, because the worker and completion threads each hold a shared
// pointer to the engine.
TTSEngine::~TTSEngine() { unInitialze(); }

// Keeps the recognised items in their given order, drops the others and fills in missing defaults.
// Items "appid=x" and "foo=1" give the device prefix, ",appid=x", then the default server_url, the
// device's usr and ",timeout=20000".
std::optional<std::string> TTSEngine::buildConfigString(const std::string& initParam) {
  std::string config = CommonUtility::deviceConfigPrefix();
  bool appid = false, url = false, usr = false, timeout = false;
  for (const std::string& item : CommonUtility::splitItems(initParam)) {
    if (startsWith(item, "appid="))
      appid = true;
    else if (startsWith(item, "server_url="))
      url = true;
    else if (startsWith(item, "usr="))
      usr = true;
    else if (startsWith(item, "timeout="))
      timeout = true;
    else if (!startsWith(item, "pwd=") && !startsWith(item, "search_best_url="))
      continue;
    // Reached by pwd and search_best_url too; they set no flag because they have no default to
    // suppress. A repeated item is appended each time.
    config += "," + item;
  }
  if (!appid) return std::nullopt;
  if (!url) config += ",server_url=" + CommonUtility::defaultServiceUrl();
  if (!usr) config += ",usr=" + CommonUtility::deviceIdentifier();
  if (!timeout) config += ",timeout=" + std::to_string(kDefaultTimeoutMs);
  return config;
}

int TTSEngine::initialize(const std::string& initParam) {
  const auto config = buildConfigString(initParam);
  if (!config) return kNoAppId;
  LogManager::showLog("[MSC]QTTSInit,config:%s", config->c_str());
  // Passing the current flag tells the shared bookkeeping whether this object already counts as a
  // user of the engine.
  const int code = beginEngineUse(EngineFamily::Synthesis, {QTTSInit, QTTSFini}, *config, isInit_.load());
  if (code != 0) {
    LogManager::showLog("QTTSInit failed, error code:%d\n", code);
    return code;
  }
  isInit_.store(true);
  LogManager::showLog("QTTSInit successful!\n");
  return 0;
}

// The exchange lets one caller see true, so repeated or simultaneous calls end the use just once
// per successful initialize.
void TTSEngine::unInitialze() {
  if (isInit_.exchange(false)) endEngineUse(EngineFamily::Synthesis);
}

void TTSEngine::setText(const std::string& text, const std::string& params) {
  std::lock_guard lock(mutex_);
  text_ = text;
  enginType_ = params;
}

void TTSEngine::setSampleRate(int rate) {
  if (rate != 16000 && rate != 8000) return;
  std::lock_guard lock(mutex_);
  sampleRate_ = rate;
}

void TTSEngine::setBackgroundSound(const std::string& value) {
  if (value != "1" && value != "0") return;
  std::lock_guard lock(mutex_);
  backgroundSound_ = value;
}

void TTSEngine::setVoiceName(const std::string& name) {
  std::lock_guard lock(mutex_);
  voiceName_ = name;
}

// Out-of-range speeds are pulled to the nearest limit instead of being refused: 0 becomes 1 and 15
// becomes 10.
void TTSEngine::setSpeed(unsigned speed) {
  std::lock_guard lock(mutex_);
  speed_ = std::clamp(speed, 1u, 10u);
}

void TTSEngine::setDelegate(std::weak_ptr<TTSEngineDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// Returns a strong pointer that keeps the delegate alive through the call, or null when it is
// gone. mutex_ is released on return, so a delegate may call the setters from its callbacks
// without deadlock.
std::shared_ptr<TTSEngineDelegate> TTSEngine::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

std::string TTSEngine::sessionId() const {
  std::lock_guard lock(mutex_);
  return sessionId_;
}

// The caller's own parameters come first, followed by the settings. With no such parameters and
// untouched settings the result is
// "ssm=1,vcn=xiaoyan,bgs=0,spd=5,aue=speex,auf=audio/L16;rate=16000,vol=100"; a background sound
// never set counts as off.
std::string TTSEngine::getSessionParams() const {
  std::lock_guard lock(mutex_);
  std::string params = enginType_.empty() ? "" : enginType_ + ",";
  params += "ssm=1,vcn=" + voiceName_ + ",bgs=" + (backgroundSound_ == "1" ? "1" : "0") +
            ",spd=" + std::to_string(speed_) + ",aue=speex,auf=audio/L16;rate=" + std::to_string(sampleRate_) +
            ",vol=" + std::to_string(volume_);
  return params;
}

int TTSEngine::start() {
  LogManager::showLog("*******start[IN]");
  // Test and claim are one atomic step, so of two simultaneous starts one gets kBusy.
  if (working_.exchange(true)) {
    LogManager::showLog("start refused: a session is still running");
    return kBusy;
  }
  // The flags and the progress are reset before the thread exists, so the worker cannot see
  // leftovers of a previous cancel. progress_ is not atomic and relies on this order.
  isGetDataThreadRun_.store(true);
  cancelled_.store(false);
  progress_ = 0;
  std::thread([self = shared_from_this()] { self->textHanderThread(); }).detach();
  LogManager::showLog("*******start[END]");
  return 0;
}

// Clearing the run flag ends the polling loop, while cancelled_ cuts short the pause between
// polls. Both are stored before the wake-up so that a woken worker finds them set. The working
// flag stays up until the worker has wound down, so a start right after this can still get kBusy.
void TTSEngine::cancel() {
  isGetDataThreadRun_.store(false);
  cancelled_.store(true);
  kit::wakeSleepers();
}

int TTSEngine::sessionBegin() {
  const std::string params = getSessionParams();
  LogManager::showLog("[MSC]:sessionBegin enter...");
  LogManager::showLog("params:%s", params.c_str());
  // Starts as a failure, so a begin call that leaves the code unwritten is not taken for success.
  int error = -1;
  const auto began = std::chrono::steady_clock::now();
  const char* id = QTTSSessionBegin(params.c_str(), &error);
  LogManager::showLog("[MSC]:sessionBegin 1, error = %d", error);
  if (id) {
    {
      // Copies at most 127 characters, and stops there even if no terminator was met.
      std::lock_guard lock(mutex_);
      sessionId_.assign(id, strnlen(id, 127));
    }
    LogManager::showLog("[MSC]:sessionBegin sessionID=%s, result=%d, time=%f", id, error, secondsSince(began));
    if (error == 0) {
      isSession_.store(true);
      LogManager::showLog("QTTSSessionBegin successful!\n");
    }
  }
  return error;
}

// sessionEndMutex_ lets one end run at a time. mutex_ is not recursive and sessionId() locks it,
// so it is taken again only afterwards to clear the id.
bool TTSEngine::sessionEnd() {
  std::lock_guard lock(sessionEndMutex_);
  LogManager::showLog("[MSC]sessionEnd enter");
  const auto began = std::chrono::steady_clock::now();
  const int code = QTTSSessionEnd(sessionId().c_str(), nullptr);
  LogManager::showLog("[MSC]sessionEnd leavel=%d, time=%f", code == 0 ? 1 : 0, secondsSince(began));
  {
    std::lock_guard guard(mutex_);
    sessionId_.clear();
  }
  isSession_.store(false);
  LogManager::showLog("[MSC]sessionEnd out");
  return code == 0;
}

// The worker's whole run. A failed begin is reported by the error callback alone; a failure after
// that gives an error and then the completion as well.
void TTSEngine::textHanderThread() {
  const auto began = std::chrono::steady_clock::now();
  const int beginCode = sessionBegin();
  if (beginCode != 0) {
    LogManager::showLog("the error = %d", beginCode);
    // No session: nothing to complete, and a new start is welcome before the delegate hears.
    working_.store(false);
    if (auto d = delegate()) d->onTTSEngineError(*this, beginCode);
    return;
  }
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = text_;
  }
  bool encoded = false;
  const std::string bytes = utf8ToGb18030(text, &encoded);
  const std::string id = sessionId();
  // If the text cannot be converted, nothing is put and this value goes down the same error path
  // as an engine failure.
  int put = kNotGb18030;
  if (encoded) put = QTTSTextPut(id.c_str(), bytes.data(), static_cast<int>(bytes.size()), nullptr);
  // A cancel during begin or put is noticed here. Completion then runs directly on this thread,
  // and a failed put is not reported.
  if (!isGetDataThreadRun_.load()) {
    completeThread();
    return;
  }
  LogManager::showLog("[MSC]:QTTSTextPut time=%f", secondsSince(began));
  if (put != 0) {
    LogManager::showLog("QTTSTextPut failed, error= %d\n", put);
    if (auto d = delegate()) d->onTTSEngineError(*this, put);
  } else {
    LogManager::showLog("QTTSTextPut successful!\n");
    audioGetLoop(id);
  }
  // Completion runs on a thread of its own, as the delegate may hold locks of its own meanwhile.
  std::thread([self = shared_from_this()] { self->completeThread(); }).detach();
}

// Polls until the engine's status is complete, an error comes or the run flag is cleared. The
// session id is the caller's copy, so mutex_ is not needed for each engine call.
void TTSEngine::audioGetLoop(const std::string& sessionId) {
  LogManager::showLog("audioGetLoop [in]");
  int status = 0, error = 0;
  bool textBytesKnown = false;
  std::size_t textBytes = 0;
  while (status != kStatusComplete && isGetDataThreadRun_.load()) {
    unsigned length = 0;
    const auto began = std::chrono::steady_clock::now();
    const void* data = QTTSAudioGet(sessionId.c_str(), &length, &status, &error);
    LogManager::showLog("status = %d", status);
    LogManager::showLog("[MSC]:QTTSAudioGet time=%f", secondsSince(began));
    if (error != 0) {
      LogManager::showLog("QTTSAudioGet failed, error code:%d\n", error);
      if (auto d = delegate()) d->onTTSEngineError(*this, error);
      break;
    }
    // Empty polls are passed on too, with length 0, so the delegate has to accept blocks without
    // bytes.
    if (auto d = delegate()) d->onAudioBuffer(static_cast<const char*>(data), data ? length : 0);
    // Counted once per session, in the encoding the engine was given: two common Chinese
    // characters are 4 bytes here but 6 in UTF-8, which would make the progress too low.
    if (!textBytesKnown) {
      std::lock_guard lock(mutex_);
      textBytes = utf8ToGb18030(text_).size();
      textBytesKnown = true;
    }
    notifySynthesizeProgress(sessionId, textBytes);
    // The pause between looks is for an engine with nothing to give: after the last block the
    // loop ends at once, and after a block with audio the next may be there already (the
    // synthesizer hands a batch on at the next progress report, so this is when it plays).
    if (status == kStatusComplete) break;
    if (!data || length == 0) kit::sleepFor(std::chrono::milliseconds(kPollSleepMs), &cancelled_);
  }
  LogManager::showLog("audioGetLoop[out],staus = %d,error = %d", status, error);
}

// Skips the first four characters of the engine's info and reads the number behind them as bytes
// done. With 30 of 120 bytes the fraction is 0.25 and the delegate gets 25. Shorter info or an
// empty text gives no report.
void TTSEngine::notifySynthesizeProgress(const std::string& sessionId, std::size_t textBytes) {
  const char* info = QTTSAudioInfo(sessionId.c_str());
  if (!info || std::strlen(info) < 4 || textBytes == 0) return;
  const long long done = std::atoll(info + 4);
  const float fraction = static_cast<float>(done) / static_cast<float>(textBytes);
  // Equal or lower values are dropped, so the delegate sees rising percentages only.
  if (fraction <= progress_) return;
  progress_ = fraction;
  if (auto d = delegate()) d->onSynthesizerProgress(*this, fraction * 100.0f);
}

// The order matters: the session is closed first, then the working flag is freed, then the
// delegate is told, so that it can call start from this callback without getting kBusy.
void TTSEngine::completeThread() {
  LogManager::showLog("completeThread[IN]");
  if (isSession_.load()) sessionEnd();
  working_.store(false);
  if (auto d = delegate()) d->onTTSComplete(*this);
  LogManager::showLog("completeThread[END]");
}

// Works on a copy of the current session id, which is empty once the session has ended.
int TTSEngine::getFlow(const char* name) { return readEngineTraffic(QTTSGetParam, "QTTSGetParam", sessionId(), name); }

int TTSEngine::getUpflow() { return getFlow("upflow"); }
int TTSEngine::getDownflow() { return getFlow("downflow"); }

void TTSLogManager::sessionBegin() {
  sessionBeginDate_ = kit::now();
  isFirstDataArrived_ = false;
}

// Only the first call after sessionBegin records a time; later blocks leave it alone.
void TTSLogManager::dataArrived() {
  if (isFirstDataArrived_) return;
  firstDataArrived_ = kit::now();
  isFirstDataArrived_ = true;
}

// Replaces logInfo with the begin time between two rules of 57 equal signs. The delay to the first
// audio, in seconds, follows only if audio arrived.
void TTSLogManager::generateInfo() {
  const std::string separator(57, '=');
  char line[128];
  const auto begin = std::chrono::duration<double>(sessionBeginDate_.time_since_epoch()).count();
  std::snprintf(line, sizeof line, "[%f],TTS session begin\n", begin);
  logInfo = separator + "\n" + line + separator + "\n";
  if (isFirstDataArrived_) {
    std::snprintf(line, sizeof line, "[%f],from begin to first data arrived cost\n",
                  std::chrono::duration<double>(firstDataArrived_ - sessionBeginDate_).count());
    logInfo += line;
  }
  kit::log(kit::LogLevel::Debug, "generateInfo");
}

// Builds the text anew before the base class writes, so the timings are those known at this
// moment.
bool TTSLogManager::writeLogFile() {
  generateInfo();
  return LogManager::writeLogFile();
}
