/*
 * Runs a recognition attempt as a state machine held in state_. start opens the recorder and, if
 * needed, initialises the engine on a detached thread; startISR then begins the session, and
 * submitDataThread feeds it the buffers that onReturnBuffer has queued. After a stop the submit
 * thread empties the queue before it tells the engine to stop, and the engine's completion brings
 * kVREnd. Whoever leads to kVREnd stores endCode_ first, because setVRState sends that value to
 * the delegate.
 */
#include "speech/frontend/recognition/VoiceRecognizerImp.h"

#include "kit/Background.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "speech/frontend/support/SpeechErrors.h"
#include "speech/frontend/support/XFNetwork.h"

std::shared_ptr<VoiceRecognizerImp> VoiceRecognizerImp::create(const std::string& initParam) {
  std::shared_ptr<VoiceRecognizerImp> imp(new VoiceRecognizerImp(initParam));
  // Registration waits until a shared pointer owns the object, because the recorder's weak
  // reference cannot be made inside the constructor.
  imp->recorder_->setRecorderDelegate(imp);
  imp->mscEngine_->setDelegate(imp);
  return imp;
}

VoiceRecognizerImp::VoiceRecognizerImp(const std::string& initParam)
    : recorder_(std::make_unique<ISRRecorder>()), mscEngine_(ISRMSCEngine::create()), appID_(initParam) {}

VoiceRecognizerImp::~VoiceRecognizerImp() {
  recordMonitorTimer_.stop();
  if (recorder_) recorder_->stop();
}

// Keeps its own copy of the settings because the engine type also steers start, the recording
// limit and error handling here.
void VoiceRecognizerImp::setEngine(const std::string& engineType, const std::string& engineParam,
                                   const std::string& grammarId) {
  {
    std::lock_guard lock(mutex_);
    engineType_ = engineType;
    engineParam_ = engineParam;
    grammarId_ = grammarId;
  }
  mscEngine_->setEngine(engineType, engineParam, grammarId);
}

void VoiceRecognizerImp::setSampleRate(int sampleRate) {
  // Any other rate falls back to 16000, so 44100 becomes 16000 for both the recorder and the
  // engine.
  if (sampleRate != 16000 && sampleRate != 8000) sampleRate = 16000;
  {
    std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
  }
  recorder_->setSampleRate(static_cast<double>(sampleRate));
  mscEngine_->setSampleRate(sampleRate);
}

int VoiceRecognizerImp::sampleRate() const {
  std::lock_guard lock(mutex_);
  return sampleRate_;
}

std::string VoiceRecognizerImp::engineType() const {
  std::lock_guard lock(mutex_);
  return engineType_;
}

void VoiceRecognizerImp::storeState(int state) {
  state_.store(state);
  // The flag is raised after the state is stored, so a submit thread woken by it already reads the
  // new state.
  stateMoved_.store(true);
  kit::wakeSleepers();
}

// Stores the state before reporting it. kVREnd goes out through its own callback with endCode_,
// and kVRInit is only logged.
void VoiceRecognizerImp::setVRState(int state) {
  storeState(state);
  auto d = delegate();
  switch (state) {
    case kVREnd:
      LogManager::showLog("[vrState]:VREndState");
      if (d) d->onVoiceRecognizerImpISREndState(endCode_.load());
      break;
    case kVRCancel:
      LogManager::showLog("[vrState]:VRCancelState");
      if (d) d->onVoiceRecognizerImpState(kVRCancel);
      break;
    case kVRInit:
      LogManager::showLog("[vrState]:VRInitState");
      break;
    default:
      LogManager::showLog("状态回调:%d", state);
      if (d) d->onVoiceRecognizerImpState(state);
      break;
  }
}

bool VoiceRecognizerImp::isConnected() { return remoteHost_.isConnected(); }

// Returns false only when an attempt, a session or a replay is in the way. A missing network or a
// recorder that fails still returns true, because errorHander reports it as an end code.
bool VoiceRecognizerImp::start() {
  const int state = state_.load();
  if (mscEngine_->isSession() || state == kVRInit || state == kVRPlaying || state == kVRPaused) return false;
  if (!isConnected()) {
    errorHander(kSpeechNoNetwork);
    return true;
  }
  endCode_.store(0);
  {
    std::lock_guard lock(mutex_);
    // Cleared only after the network check, so a start refused for lack of network leaves the last
    // recording available to reGetData.
    recorderDataArray_.clear();
  }
  dataQueue_.clear();
  if (engineType() == "keywordupload") {
    // An upload needs no recorder. The delegate hears of it at once, while state_ takes
    // kVRUploading in startISR when the session has begun.
    if (auto d = delegate()) d->onVoiceRecognizerImpState(kVRUploading);
  } else {
    dataQueue_.clear();
    if (!recorder_->start()) {
      errorHander(kSpeechRecorderFailed);
      return true;
    }
    startRecordTimeMonitor();
    setVRState(kVRRecording);
  }
  if (!mscEngine_->isInit()) {
    // Initialising from here on, set here on the main thread: the initialisation thread may run
    // long after, when a cancel has already ended the attempt, and must not bring it back.
    storeState(kVRInit);
    LogManager::showLog("[vrState]:VRInitState");
    // The captured shared pointer keeps this object alive until the thread returns.
    kit::runDetached([self = shared_from_this()] { self->initMSCEngineThread(); });
  } else {
    startISR();
  }
  return true;
}

void VoiceRecognizerImp::initMSCEngineThread() {
  LogManager::showLog("initMSCEngineThread");
  const int code = mscEngine_->initialize(appID_);
  kit::runOnMain([self = shared_from_this(), code] { self->engineCameUp(code); });
}

void VoiceRecognizerImp::engineCameUp(int code) {
  const int state = state_.load();
  // Cancelled while the engine came up: the attempt ends as a cancel does, whatever the engine
  // answered. The user closed the dialog; an error shown after that would come back for nothing.
  if (state == kVRCancel) {
    setVRState(kVREnd);
    return;
  }
  // Ended meanwhile (its recorder lost): that end was told already.
  if (state != kVRRecordStop && state != kVRInit) return;
  if (code != 0) {
    LogManager::showLog("初始化出错");
    errorHander(code);
    return;
  }
  // kVRRecordStop also gets here: the user finished speaking during the initialisation, and the
  // queued audio still has to be recognised.
  startISR();
}

bool VoiceRecognizerImp::attemptStillWantsSession() {
  if (engineType() == "keywordupload") return true;
  const int state = state_.load();
  if (state == kVRInit || state == kVRRecording || state == kVRRecordStop) return true;
  // Cancelled between the engine coming up and this call: the attempt ends as a cancel during the
  // initialisation does. A session begun now would stay open with nobody feeding or ending it,
  // and would refuse every later start.
  if (state == kVRCancel) setVRState(kVREnd);
  return false;
}

void VoiceRecognizerImp::startISR() {
  if (!attemptStillWantsSession()) return;
  const int code = mscEngine_->start();
  if (engineType() == "keywordupload") {
    if (code != 0)
      errorHander(code);
    else
      setVRState(kVRUploading);
    return;
  }
  if (code != 0) {
    errorHander(code);
    return;
  }
  // A stop made during the initialisation must stand. Going back to kVRRecording would leave the
  // submit thread waiting for buffers from a stopped recorder.
  if (state_.load() != kVRRecordStop) setVRState(kVRRecording);
  kit::runDetached([self = shared_from_this()] { self->submitDataThread(); });
}

void VoiceRecognizerImp::submitDataThread() {
  LogManager::showLog("submitDataThread");
  int pass = 0;
  while (true) {
    // Read before the pop. Read after it, a buffer pushed and a stop made in between would look
    // like an emptied queue, and that last buffer would be lost.
    const int state = state_.load();
    if (state != kVRRecording && state != kVRRecordStop) break;
    LogManager::showLog("submitDataThread %d", pass++);
    auto data = dataQueue_.pop();
    if (!data) {
      if (state == kVRRecordStop) {
        mscEngine_->stop();
        break;
      }
      // Clearing the flag and then checking the state again closes the gap before the nap: an
      // earlier change is seen by the check, a later one by the flag. A pushed buffer raises no
      // flag, so about three 0.15 s buffers can gather during one 500 ms nap.
      stateMoved_.store(false);
      if (state_.load() == state) kit::sleepFor(kSubmitIdleSleep, &stateMoved_);
      continue;
    }
    if (!mscEngine_->putAudioData(data->buffer().data(), data->size())) break;
  }
  LogManager::showLog("submitDataThread end");
}

void VoiceRecognizerImp::onReturnBuffer(const char* bytes, int size) {
  LogManager::showLog("onReturnBuffer start");
  const int state = state_.load();
  // Buffers are taken in kVRInit too, so speech recorded while the engine initialises waits in the
  // queue.
  if (state != kVRRecording && state != kVRInit) return;
  auto data = PCMData::create(bytes, size);
  if (!data) return;
  dataQueue_.push(data);
  std::lock_guard lock(mutex_);
  // The queue gives its buffers up as they are sent; this second reference to the same buffer
  // keeps the recording for reGetData.
  recorderDataArray_.push_back(std::move(data));
}

void VoiceRecognizerImp::onRecorderLost() {
  // The device went away mid-recording: the attempt ends with the recorder's code.
  const int state = state_.load();
  // Once recording has stopped, losing the device no longer matters to the attempt and is ignored.
  if (state == kVRRecording || state == kVRInit) errorHander(kSpeechRecorderFailed);
}

void VoiceRecognizerImp::startRecordTimeMonitor() {
  LogManager::showLog("^^^^^startRecordTimeMonitor");
  if (recordMonitorTimer_.isActive()) {
    LogManager::showLog("录音监视上次未关闭");
    return;
  }
  const auto limit = engineType() == "sms" ? kSmsRecordLimit : kRecordLimit;
  // The weak reference keeps a pending limit from holding this object alive.
  recordMonitorTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(limit), [self = weak_from_this()] {
    if (auto imp = self.lock()) imp->recordTimeMonitorEnd();
  });
}

void VoiceRecognizerImp::recordTimeMonitorEnd() {
  LogManager::showLog("录音超时");
  recordMonitorTimer_.stop();
  if (state_.load() == kVRRecording) {
    // Running out of time counts as a normal stop: the end code is 0, and what was recorded is
    // still sent for recognition.
    endCode_.store(0);
    setVRState(kVRRecordStop);
    stopRecord();
  }
}

void VoiceRecognizerImp::stopRecordTimeMonitor() {
  LogManager::showLog("停止录音监视");
  // stopRecord can also be reached from the engine's threads, so the timer work is posted to the
  // main thread.
  if (!kit::isMainThread()) {
    kit::runOnMain(guard_, [this] { stopRecordTimeMonitor(); });
    return;
  }
  if (recordMonitorTimer_.isActive()) {
    LogManager::showLog("^^^^^_recordMonitorTimer != nil StopRecordTimeMonitor");
    recordMonitorTimer_.stop();
  }
}

void VoiceRecognizerImp::stopRecord() {
  LogManager::showLog("...stopRecord");
  recorder_->stop();
  stopRecordTimeMonitor();
}

void VoiceRecognizerImp::stop() {
  LogManager::showLog("imp stop...");
  const int state = state_.load();
  if (state != kVRRecording && state != kVRInit) return;
  // The state moves first, so onReturnBuffer refuses later buffers and the submit thread begins to
  // finish the queue while the recorder stops.
  setVRState(kVRRecordStop);
  stopRecord();
}

void VoiceRecognizerImp::cancel() {
  LogManager::showLog("imp cancel...");
  endCode_.store(0);
  switch (state_.load()) {
    case kVRRecording:
    case kVRRecordStop:
      // Set before the queue is cleared: the submit thread leaves its loop, onReturnBuffer refuses
      // more buffers, and an onCancel from the engine finds kVRCancel and changes nothing.
      setVRState(kVRCancel);
      stopRecord();
      dataQueue_.clear();
      mscEngine_->cancel();
      break;
    // No session is open yet, so the engine is not cancelled; engineCameUp later turns kVRCancel
    // into kVREnd.
    case kVRInit:
      setVRState(kVRCancel);
      stopRecord();
      dataQueue_.clear();
      break;
    // The upload itself is not interrupted. Its answer arrives through onUploadFail or
    // onUploadSuccess, which then end with kSpeechUploadCancelled.
    case kVRUploading:
    case kVRCancel:
      setVRState(kVRCancel);
      break;
    default:
      break;
  }
}

void VoiceRecognizerImp::errorHander(int code) {
  LogManager::showLog("errorHander");
  endCode_.store(code);
  const int state = state_.load();
  // An engine that is not initialised has no session to cancel and no completion to wait for, so
  // the attempt ends here.
  if (!mscEngine_->isInit()) {
    stopRecord();
    dataQueue_.clear();
    setVRState(kVREnd);
    return;
  }
  switch (state) {
    // This case and the next set no end state themselves; they cancel the engine and leave kVREnd
    // to onISRComplete.
    case kVRRecording:
      mscEngine_->cancel();
      stopRecord();
      dataQueue_.clear();
      break;
    case kVRRecordStop:
      dataQueue_.clear();
      mscEngine_->cancel();
      break;
    case kVRInit:
      if (engineType() != "keywordupload") {
        stopRecord();
        dataQueue_.clear();
        setVRState(kVREnd);
        break;
      }
      [[fallthrough]];
    case kVRUploading:
      // For an upload, both of these codes reach the delegate as kSpeechNoNetwork; other codes
      // pass unchanged.
      if (endCode_.load() == 10114 || endCode_.load() == kSpeechNoResultInTime) endCode_.store(kSpeechNoNetwork);
      setVRState(kVREnd);
      break;
    default:
      setVRState(kVREnd);
      break;
  }
}

void VoiceRecognizerImp::onStop(ISRMSCEngine&) {
  LogManager::showLog("[MSC delegate] onStop...");
  // After a stop made here the state is already kVRRecordStop, so buffers still queued are kept
  // and sent. Only when the engine ends the recording itself is the unsent audio dropped.
  if (state_.load() != kVRRecording) return;
  setVRState(kVRRecordStop);
  stopRecord();
  dataQueue_.clear();
}

void VoiceRecognizerImp::onCancel(ISRMSCEngine&, int endCode) {
  LogManager::showLog("[MSC delegate] onCancel...");
  const int state = state_.load();
  // A cancel made here has already told the delegate and stored 0, which the engine's code must
  // not replace.
  if (state == kVRCancel) return;
  endCode_.store(endCode);
  if (state == kVRRecording) {
    stopRecord();
    dataQueue_.clear();
  }
  storeState(kVRCancel);  // silently: the end state follows from the completion
}

void VoiceRecognizerImp::onISRComplete(ISRMSCEngine&) { setVRState(kVREnd); }

void VoiceRecognizerImp::onResult(ISRMSCEngine&, const RecognitionResultList& results) {
  // Results that arrive after a cancel are dropped.
  if (state_.load() == kVRCancel) {
    LogManager::showLog("onResult VRCancelState");
    return;
  }
  if (auto d = delegate()) d->onVoiceRecognizerImpResult(results);
}

void VoiceRecognizerImp::onUploadFail(ISRMSCEngine&, int endCode) {
  // Cancelled while it ran, the upload ends as cancelled whatever the service answered, as a taken
  // one does: the cancel's face waits for this end.
  errorHander(state_.load() == kVRCancel ? kSpeechUploadCancelled : endCode);
}

void VoiceRecognizerImp::onUploadSuccess(ISRMSCEngine&) {
  // Success travels through errorHander as well, so the delegate learns of it as an end code with
  // kVREnd.
  errorHander(state_.load() == kVRCancel ? kSpeechUploadCancelled : kSpeechUploadSucceeded);
}

void VoiceRecognizerImp::onStarted() {
  LogManager::showLog("Player onStarted");
  setVRState(kVRPlaying);
}
void VoiceRecognizerImp::onPaused() {
  LogManager::showLog("Player onPaused");
  setVRState(kVRPaused);
}
void VoiceRecognizerImp::onResumed() {
  LogManager::showLog("Player onResumed");
  setVRState(kVRPlaying);
}
void VoiceRecognizerImp::onStopped() {
  LogManager::showLog("Player onStopped");
  endCode_.store(0);
  setVRState(kVREnd);
}
// Playing to the end gives kVRPlayFinished, whereas onStopped gives kVREnd with code 0; start
// accepts both states but refuses while playing or paused.
void VoiceRecognizerImp::onFinished() {
  LogManager::showLog("Player onFinished");
  setVRState(kVRPlayFinished);
}
void VoiceRecognizerImp::onProgress(int progress) {
  LogManager::showLog("Player onProgress:%d", progress);
  if (auto d = delegate()) d->onVoiceRecognizerImpProgress(static_cast<float>(progress));
}
void VoiceRecognizerImp::onPlayError() {
  LogManager::showLog("Player onPlayError");
  errorHander(kSpeechPlaybackFailed);
}

// Recognises the last recording again without the recorder. Going straight to kVRRecordStop makes
// onReturnBuffer refuse buffers and onStop do nothing.
void VoiceRecognizerImp::reGetData() {
  endCode_.store(0);
  const int code = mscEngine_->start();
  if (code != 0) {
    errorHander(code);
    return;
  }
  setVRState(kVRRecordStop);
  kit::runDetached([self = shared_from_this()] { self->reGetDataThread(); });
}

void VoiceRecognizerImp::reGetDataThread() {
  LogManager::showLog("reGetDataThread");
  std::vector<std::shared_ptr<PCMData>> recorded;
  {
    std::lock_guard lock(mutex_);
    // Copying the pointers under the lock lets the sending run without holding mutex_; the
    // recording stays in place, so it can be sent again.
    recorded = recorderDataArray_;
  }
  for (const auto& data : recorded)
    if (!mscEngine_->putAudioData(data->buffer().data(), data->size())) break;
  // Reached even when a buffer was refused, so the engine is told that the audio has ended.
  mscEngine_->stop();
}

float VoiceRecognizerImp::getPower() const { return recorder_->getPower(); }
int VoiceRecognizerImp::getUpflow() { return mscEngine_->getUpflow(); }
int VoiceRecognizerImp::getDownflow() { return mscEngine_->getDownflow(); }
