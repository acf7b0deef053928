/*
 * Runs one recognition session at a time over the QISR calls. start turns the stored settings into
 * parameter strings and opens a session; audio is then written until the engine reports the end of
 * speech or stop is called, after which a detached thread polls for text, which is parsed and
 * passed to the delegate. Endings go through complete, which closes the session on another thread,
 * except that an upload's answer closes it directly. Each session raises attempt_, and work
 * started for an earlier one compares its own number and drops out.
 */
#include "speech/frontend/recognition/ISRMSCEngine.h"

#include <chrono>

#include "kit/Background.h"
#include "kit/Clock.h"
#include "speech/engine/msc_api.h"
#include "speech/frontend/support/CommonUtility.h"
#include "speech/frontend/support/EngineFamilies.h"
#include "speech/frontend/support/EngineTraffic.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechErrors.h"

namespace {

// Compared with the status that QISRGetResult fills in: available text is parsed and polling goes
// on, not-yet counts as an empty poll, and complete ends the attempt.
constexpr int kResultAvailable = 0;
constexpr int kResultNotYet = 2;
constexpr int kResultComplete = 5;
constexpr int kDefaultTimeoutMs = 20000;

// rfind from position 0 can match only at the start, so the rest of the string is not searched.
bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Uses the steady clock, so a change of the wall clock cannot distort the logged times.
long long elapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// The fixed parameters of the keyword engines, with the session's own rate.
std::string keywordAudioParams(int sampleRate) {
  // Any rate other than 16000 gets the 8000 set.
  return sampleRate == 16000 ? "aue=speex-wb;7,ssm=1,auf=audio/L16;rate=16000,rst=plain"
                             : "aue=speex,ssm=1,auf=audio/L16;rate=8000,rst=plain";
}

}  // namespace

// Each translated piece starts with a comma, so the result can be appended straight to existing
// parameters. The items asr_ptt=1 and vad_eos=700 give ",ptt=1,vad_speech_tail=700,eos=700". Items
// with an unknown prefix are dropped.
std::string engineParamMapping(const std::string& engineParam, bool* parseJson) {
  struct Mapping {
    std::string_view prefix, to;
  };
  static constexpr Mapping kMappings[] = {
      {"plain_result=", ",plr="}, {"asr_sch=", ",sch="},      {"asr_ptt=", ",ptt="},
      {"grammar_type=", ",grt="}, {"search_area=", ",area="}, {"vad_bos=", ",vad_timeout="},
  };
  std::string mapped;
  for (const std::string& item : CommonUtility::splitItems(engineParam)) {
    // Handled outside the table because one value feeds two engine names; 8 is the length of
    // "vad_eos=".
    if (startsWith(item, "vad_eos=")) {
      const std::string value = item.substr(8);
      mapped += ",vad_speech_tail=" + value + ",eos=" + value;
      continue;
    }
    for (const Mapping& m : kMappings) {
      if (!startsWith(item, m.prefix)) continue;
      const std::string value = item.substr(m.prefix.size());
      mapped += std::string(m.to) + value;
      // The sense is inverted: plain text (1) means no JSON parsing. Other values leave the flag
      // as it was, and callers that do not need it may pass null.
      if (m.prefix == "plain_result=" && parseJson) {
        if (value == "1") *parseJson = false;
        if (value == "0") *parseJson = true;
      }
      break;
    }
  }
  return mapped;
}

// For type "sms", no grammar and 16000 the result is "ssm=1,aue=speex-wb;7,sub=iat,ent=sms16k",
// followed by the translated caller parameters.
SessionParams buildSessionParams(const std::string& engineTypeIn, const std::string& engineParam,
                                 const std::string& grammarId, int sampleRate) {
  const std::string engineType = engineTypeIn.empty() ? "asr" : engineTypeIn;
  SessionParams out;
  if (engineType == "asr") {
    // One "aue" and the session's real rate (the audio is coded at that rate).
    out.grammarList = grammarId;
    // This type returns early: no "ent" is added, engineParam is not translated, and parseJson
    // keeps its default of true.
    out.params = keywordAudioParams(sampleRate) + ",sub=asr";
    return out;
  }
  const bool keywordTypes = engineType == "keyword" || engineType == "keywordupload";
  // An upload session gets no grammar list here: the list's id is what the upload produces.
  if (engineType == "keyword") out.grammarList = grammarId;
  if (keywordTypes) {
    // The keyword parameters already carry "ssm" and "aue": they are not repeated below.
    out.params = keywordAudioParams(sampleRate) + ",";
  } else {
    out.params = "ssm=1,";
    out.params += sampleRate == 16000 ? "aue=speex-wb;7," : "aue=speex,";
  }
  if (grammarId.empty()) out.params += "sub=iat,";
  out.params += "ent=" + engineType + (sampleRate == 16000 ? "16k" : "8k");
  if (!engineParam.empty()) {
    out.params += engineParamMapping(engineParam, &out.parseJson);
    LogManager::showLog("grammar2:%s", out.params.c_str());
  }
  return out;
}

// The constructor is private, which rules out make_shared. Going through here also guarantees a
// shared owner, without which shared_from_this would throw when a thread is started.
std::shared_ptr<ISRMSCEngine> ISRMSCEngine::create() { return std::shared_ptr<ISRMSCEngine>(new ISRMSCEngine()); }

ISRMSCEngine::~ISRMSCEngine() { unInitialze(); }

void ISRMSCEngine::setDelegate(std::weak_ptr<ISRMSCEngineDelegate> delegate) {
  std::lock_guard lock(sessionMutex_);
  delegate_ = std::move(delegate);
}

// Returns a strong pointer and releases the lock before the caller uses it, so a callback may call
// sessionId or setDelegate without deadlocking on this mutex.
std::shared_ptr<ISRMSCEngineDelegate> ISRMSCEngine::delegate() const {
  std::lock_guard lock(sessionMutex_);
  return delegate_.lock();
}

std::string ISRMSCEngine::sessionId() const {
  std::lock_guard lock(sessionMutex_);
  return sessionId_;
}

bool ISRMSCEngine::isParse() const {
  std::lock_guard lock(sessionMutex_);
  return isParse_;
}

// The session's parameters are read at the next start, but handerData looks at the type again for
// each text, so change it between sessions.
void ISRMSCEngine::setEngine(const std::string& engineType, const std::string& engineParam,
                             const std::string& grammarId) {
  std::lock_guard lock(sessionMutex_);
  engineType_ = engineType.empty() ? "asr" : engineType;
  engineParam_ = engineParam;
  grammarId_ = grammarId;
}

void ISRMSCEngine::setSampleRate(int sampleRate) {
  std::lock_guard lock(sessionMutex_);
  sampleRate_ = sampleRate;
}

// Copies the known items and adds a default only where the caller gave none, so the caller's
// values win. search_best_url is copied but has no default, and unknown items are left out.
std::optional<std::string> ISRMSCEngine::buildConfigString(const std::string& initParam) {
  LogManager::showLog("buildConfigString1 param=%s", initParam.c_str());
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
    else if (!startsWith(item, "search_best_url="))
      continue;
    config += "," + item;
  }
  if (!appid) return std::nullopt;
  if (!url) config += ",server_url=" + CommonUtility::defaultServiceUrl();
  if (!usr) config += ",usr=" + CommonUtility::deviceIdentifier();
  if (!timeout) config += ",timeout=" + std::to_string(kDefaultTimeoutMs);
  return config;
}

int ISRMSCEngine::initialize(const std::string& initParam) {
  const auto config = buildConfigString(initParam);
  LogManager::showLog("initialize =%s", config.value_or("").c_str());
  if (!config || config->empty()) return kSpeechNoAppId;
  LogManager::showLog("[MSC]QISInit,config:%s", config->c_str());
  const int code = beginEngineUse(EngineFamily::Recognition, {QISRInit, QISRFini}, *config, isInit_.load());
  // Follows the latest call, so unInitialze releases the engine only after a successful one.
  isInit_.store(code == 0);
  mspError_.store(code);
  return code;
}

void ISRMSCEngine::unInitialze() {
  // The exchange lets one caller through per successful initialisation, so an explicit call
  // followed by the destructor releases once.
  if (!isInit_.exchange(false)) return;
  LogManager::showLog("逆初始化");
  endEngineUse(EngineFamily::Recognition);
}

int ISRMSCEngine::start() {
  SessionParams session;
  std::string engineType, engineParam;
  {
    // Settings are copied in one locked step and the lock is dropped before sessionBegin, which
    // takes the same non-recursive mutex.
    std::lock_guard lock(sessionMutex_);
    session = buildSessionParams(engineType_, engineParam_, grammarId_, sampleRate_);
    isParse_ = session.parseJson;
    engineType = engineType_;
    engineParam = engineParam_;
  }
  const int code = sessionBegin(session.grammarList, session.params);
  if (code != 0) return code;
  if (engineType == "keywordupload") {
    // For this type engineParam is also the keyword text to upload. The attempt number is read
    // after sessionBegin raised it, so it names the new session.
    kit::runDetached([self = shared_from_this(), engineParam, attempt = attempt_.load()] {
      self->uploadKeywordThread(engineParam, attempt);
    });
  } else {
    // Cleared so that the end code reflects text from this session, not from an earlier one.
    isBackResult_.store(false);
  }
  return 0;
}

int ISRMSCEngine::sessionBegin(const std::string& grammarList, const std::string& params) {
  LogManager::showLog("[MSC]:sessionBegin enter grammarlist=%s params=%s", grammarList.c_str(), params.c_str());
  const auto began = std::chrono::steady_clock::now();
  int code = 0;
  const char* id = QISRSessionBegin(grammarList.c_str(), params.c_str(), &code);
  // A null id with code 0 is turned into an error, so start cannot take it for success. Leaving
  // here keeps the counter and flags untouched.
  if (code != 0 || !id) return code != 0 ? code : kSpeechNoResult;
  {
    std::lock_guard lock(sessionMutex_);
    sessionId_ = id;
    isSession_.store(true);
    isGetDataThreadRun_.store(false);
    completing_.store(false);
    // Raised together with the flag resets under the lock that endUploadAttempt also takes, so an
    // old upload sees either the whole old state or the whole new one. Clearing completing_ lets
    // this attempt complete once.
    ++attempt_;
  }
  LogManager::showLog("[MSC]:sessionBegin sessionID=%s, result=%d, time=%lld", id, code, elapsedMs(began));
  mspError_.store(0);
  return 0;
}

bool ISRMSCEngine::sessionEnd() {
  LogManager::showLog("[MSC]sessionEnd enter ");
  const auto began = std::chrono::steady_clock::now();
  // The id is copied first so that the engine call runs without the lock. The state is cleared
  // afterwards even if the engine reports a failure.
  const std::string id = sessionId();
  const int code = QISRSessionEnd(id.c_str(), nullptr);
  LogManager::showLog("[MSC]sessionEnd leavel=%d, time=%fs", code, static_cast<double>(elapsedMs(began)) / 1000.0);
  std::lock_guard lock(sessionMutex_);
  sessionId_.clear();
  isSession_.store(false);
  return code == 0;
}

bool ISRMSCEngine::putAudioData(const char* bytes, int length) { return putData(bytes, length, kAudioMore); }

bool ISRMSCEngine::putData(const char* bytes, int length, int audioStatus) {
  int epStatus = 0, recogStatus = 0;
  const std::string id = sessionId();
  // Taken before the write, which may block, so that the check afterwards can tell whether the
  // session changed meanwhile.
  const std::uint64_t attempt = attempt_.load();
  LogManager::showLog("[MSC]QISRAudioWrite enter:%s,waveLen = %d", id.c_str(), length);
  const int code =
      QISRAudioWrite(id.c_str(), bytes, static_cast<unsigned>(length), audioStatus, &epStatus, &recogStatus);
  LogManager::showLog("[MSC]QISRAudioWrite epStatus=%d,recogStatus=%d,ret=%d", epStatus, recogStatus, code);
  // The last block is sent by stop, which goes on to start the polling thread; end of speech and
  // results are left to that thread.
  if (audioStatus != kAudioMore) return code == 0;
  // An attempt cancelled (or ended) while this write ran drops the write's outcome: its session was
  // ended under it, and the refusal that follows must not replace the end code already given (a
  // lost recorder told as an unknown session).
  if (completing_.load() || attempt_.load() != attempt) return false;
  if (code != 0) {
    errorGetResult(code);
    return false;
  }
  if (epStatus == 3 || epStatus == 4) {
    LogManager::showLog("检测到断点...");
    // The delegate hears that speech ended before stop writes the final sample and polling begins.
    if (auto d = delegate()) d->onStop(*this);
    stop();
    return false;
  }
  // Text can be ready while the user is still speaking; it is fetched here on the writing thread.
  if (recogStatus == 0) getDataOnRecording();
  return true;
}

bool ISRMSCEngine::endPutData() {
  LogManager::showLog("末端数据写入");
  // The end of the audio is one whole silent sample, so the audio stays sample-aligned.
  static const char kSilentSample[2] = {0, 0};
  return putData(kSilentSample, sizeof kSilentSample, kAudioLast);
}

void ISRMSCEngine::stop() {
  if (isGetDataThreadRun_.exchange(true)) return;  // a second stop while polling does nothing
  // Cleared before the thread starts: left set by an earlier cancel, it would cut short the sleeps
  // between polls.
  pollCancelled_.store(false);
  endPutData();
  kit::runDetached([self = shared_from_this(), attempt = attempt_.load()] { self->getDataOnISRThread(attempt); });
}

// The run flag drops before the sleepers are woken, so a woken poll finds itself out of date and
// leaves. No end code is reported on this path; the delegate gets only onISRComplete.
void ISRMSCEngine::cancel() {
  isGetDataThreadRun_.store(false);
  pollCancelled_.store(true);
  kit::wakeSleepers();
  complete();
}

void ISRMSCEngine::errorGetResult(int code) {
  if (auto d = delegate()) d->onCancel(*this, code);
  complete();
}

// The end code goes out before complete starts its thread, so the delegate hears onCancel ahead of
// onISRComplete. Despite the callback's name, code 0 here means a normal end.
void ISRMSCEngine::finishAttempt(int code) {
  if (auto d = delegate()) d->onCancel(*this, code);
  isGetDataThreadRun_.store(false);
  complete();
}

void ISRMSCEngine::getDataOnRecording() {
  const std::string id = sessionId();
  const std::uint64_t attempt = attempt_.load();
  int status = 0, code = 0;
  const char* text = QISRGetResult(id.c_str(), &status, kPollWaitMs, &code);
  const std::string result = text ? text : "";
  // An attempt cancelled (or ended) while this poll waited drops the poll's outcome.
  if (completing_.load() || attempt_.load() != attempt) return;
  if (code != 0) {
    errorGetResult(code);
    return;
  }
  if (status == kResultComplete) {
    LogManager::showLog("[MSC] RESULTOVER...");
    // The last text is handled before the end code is chosen, because handerData sets
    // isBackResult_. Without it, a session whose only text came with this status would end as
    // having no result.
    if (!result.empty()) handerData(result.c_str());
    if (auto d = delegate()) d->onCancel(*this, isBackResult_.load() ? 0 : kSpeechNoResult);
    complete();
  } else if (status == kResultAvailable) {
    LogManager::showLog("[MSC] HASRESULT...");
    handerData(result.c_str());
  }
}

void ISRMSCEngine::getDataOnISRThread(std::uint64_t attempt) {
  LogManager::showLog("MSC识别状态数据读取线程开始");
  int emptyPolls = 0;
  // A cancel (or a newer attempt) while a poll waits in the engine drops that poll's outcome.
  auto current = [&] { return isGetDataThreadRun_.load() && attempt_.load() == attempt; };
  while (current()) {
    // Read afresh each round; current() has just confirmed that the attempt is still this
    // thread's.
    const std::string id = sessionId();
    LogManager::showLog("getDataOnISRThread _szSessionID:%s", id.c_str());
    int status = 0, code = 0;
    const char* text = QISRGetResult(id.c_str(), &status, kPollWaitMs, &code);
    // The engine's text lives until its next call: copy it before anything else runs.
    const std::string result = text ? text : "";
    LogManager::showLog("resultString char:%s", result.c_str());
    LogManager::showLog("resultStatus:%d", status);
    if (!current()) break;
    if (code != 0) {
      // Lowered here because errorGetResult, unlike finishAttempt, leaves the flag alone.
      isGetDataThreadRun_.store(false);
      errorGetResult(code);
      break;
    }
    if (status == kResultAvailable) {
      LogManager::showLog("[MSC] getDataOnISRThread HASRESULT...");
      handerData(result.c_str());
      emptyPolls = 0;
    } else if (status == kResultNotYet) {
      LogManager::showLog("[MSC] getDataOnISRThread NO RESULT...");
      ++emptyPolls;
      // The 41st empty poll in a row gives up. By then the thread has slept 40 times 500 ms, 20
      // seconds, besides the waits inside the engine. Any available text restarts the count.
      if (emptyPolls > kMaxEmptyPolls) {
        finishAttempt(kSpeechNoResultInTime);
        break;
      }
      kit::sleepFor(std::chrono::milliseconds(kEmptyPollSleepMs), &pollCancelled_);
    } else if (status == kResultComplete) {
      LogManager::showLog("[MSC] getDataOnISRThread RESULTOVER...");
      if (!result.empty()) handerData(result.c_str());
      finishAttempt(isBackResult_.load() ? 0 : kSpeechNoResult);
      break;
    }
  }
  LogManager::showLog("MSC识别状态数据读取线程结束");
}

// Called from the writer, the poller and cancel alike, so the session end runs on its own thread
// and none of them waits for it. The number captured here ties that thread to the present attempt.
void ISRMSCEngine::complete() {
  if (completing_.exchange(true)) return;  // once per attempt
  LogManager::showLog("\n complete");
  kit::runDetached([self = shared_from_this(), attempt = attempt_.load()] { self->completeThread(attempt); });
}

void ISRMSCEngine::completeThread(std::uint64_t attempt) {
  LogManager::showLog("\n completeThread");
  std::lock_guard lock(completeMutex_);
  // If a new session began before this thread got its turn, ending one now would close the wrong
  // session.
  if (attempt_.load() != attempt) return;
  LogManager::showLog("SessionEnd线程开始");
  if (isSession_.load()) sessionEnd();
  mspError_.store(0);
  if (auto d = delegate()) d->onISRComplete(*this);
  LogManager::showLog("SessionEnd线程结束");
}

// The form is chosen under the lock, but parsing and callbacks run outside it. isBackResult_ is
// set per parsed list, so text that yields no list does not count as a result.
void ISRMSCEngine::handerData(const char* text) {
  if (!text) return;
  ResultForm form;
  {
    std::lock_guard lock(sessionMutex_);
    form = resultFormFor(engineType_, isParse_);
  }
  for (const RecognitionResultList& list : parseResultText(form, text)) {
    isBackResult_.store(true);
    if (auto d = delegate()) d->onResult(*this, list);
  }
}

// Takes the keywords by value, so the thread works on its own copy whatever setEngine stores
// later.
void ISRMSCEngine::uploadKeywordThread(std::string keywords, std::uint64_t attempt) {
  const std::string id = sessionId();
  int code = 0;
  const char* listId =
      QISRUploadData(id.c_str(), "contact", keywords.data(), static_cast<int>(keywords.size()), "dtt=keylist", &code);
  // Copied now because endUploadAttempt calls the engine again through sessionEnd.
  const std::string identifier = listId ? listId : "";
  LogManager::showLog("errorcode:%d", code);
  LogManager::showLog("keyword ID:%s", identifier.c_str());
  // The session is closed before the delegate hears the outcome, and onISRComplete is not sent on
  // this path.
  if (!endUploadAttempt(attempt)) return;
  if (!listId) {
    mspError_.store(code);
    if (auto d = delegate()) d->onUploadFail(*this, code);
    return;
  }
  if (auto d = delegate()) {
    // The list's id travels as an ordinary result with an empty second field, ahead of the success
    // call.
    d->onResult(*this, {{identifier, ""}});
    d->onUploadSuccess(*this);
  }
}

bool ISRMSCEngine::endUploadAttempt(std::uint64_t attempt) {
  // The order is completeMutex_ first, then sessionMutex_, as in completeThread. The inner lock is
  // released before sessionEnd, which takes it again; the outer one stays held, so a completion
  // cannot end the session at the same time.
  std::lock_guard lock(completeMutex_);
  {
    // An upload whose attempt was cancelled (or ended) while it ran drops its answer: the cancel's
    // completion ended its session and told the end, and the session open now is a later attempt's.
    std::lock_guard session(sessionMutex_);
    if (attempt_.load() != attempt || completing_.load()) return false;
    completing_.store(true);  // the upload's answer ends the attempt: a cancel from now on does nothing
  }
  sessionEnd();
  return true;
}

// Asks about the session open at the time of the call; once it has ended, the id passed on is
// empty.
int ISRMSCEngine::getFlow(const char* name) {
  return readEngineTraffic(QISRGetParam, "QISRGetParam", sessionId(), name);
}

int ISRMSCEngine::getUpflow() { return getFlow("upflow"); }
int ISRMSCEngine::getDownflow() { return getFlow("downflow"); }
