/*
 * Runs one synthesis at a time, from text to played sound. start() initialises the engine if
 * needed, then starts the player and after it the engine; audio blocks collect in two alternating
 * buffers and go to the player as the engine's progress moves on. Completion appends an end mark,
 * and the player's finish closes a normal run. Cancels and errors go through windDown(), and the
 * end is reported only when engine and player are both idle. blocksMutex_ guards the buffers and
 * their progress figures; endMutex_ guards engineRunOpen_ and the decision to end.
 */
#include "speech/frontend/synthesis/VoiceSynthesizerImp.h"

#include <chrono>
#include <thread>

#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechErrors.h"
#include "speech/frontend/support/XFNetwork.h"

// The delegates are set here because no shared pointer to the imp exists while its constructor
// runs.
std::shared_ptr<VoiceSynthesizerImp> VoiceSynthesizerImp::create(const std::string& initParam) {
  std::shared_ptr<VoiceSynthesizerImp> imp(new VoiceSynthesizerImp(initParam));
  imp->audioPlayer_->setDelegate(imp);
  imp->ttsEngine_->setDelegate(imp);
  return imp;
}

VoiceSynthesizerImp::VoiceSynthesizerImp(const std::string& initParam)
    : audioPlayer_(AudioPlayerManager::create()), ttsEngine_(TTSEngine::instance()), appID_(initParam) {}

VoiceSynthesizerImp::~VoiceSynthesizerImp() { audioPlayer_->stop(); }

void VoiceSynthesizerImp::setDelegate(std::weak_ptr<VoiceSynthesizerImpDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<VoiceSynthesizerImpDelegate> VoiceSynthesizerImp::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void VoiceSynthesizerImp::setText(const std::string& text, const std::string& params) {
  text_ = text;
  ttsEngine_->setText(text, params);
}

// Player and engine must agree on the rate, or the audio would play at the wrong speed and pitch.
void VoiceSynthesizerImp::setSampleRate(int rate) {
  audioPlayer_->setSample(rate);
  ttsEngine_->setSampleRate(rate);
}

void VoiceSynthesizerImp::setBackgroundSound(const std::string& value) { ttsEngine_->setBackgroundSound(value); }
void VoiceSynthesizerImp::setVoiceName(const std::string& name) { ttsEngine_->setVoiceName(name); }

void VoiceSynthesizerImp::setSpeed(unsigned speed) {
  ttsEngine_->setSpeed(speed);
  synthesizeSpeed_ = speed;
}

void VoiceSynthesizerImp::setVolume(unsigned volume) { audioPlayer_->setVolume(static_cast<float>(volume)); }

int VoiceSynthesizerImp::getUpflow() { return ttsEngine_->getUpflow(); }
int VoiceSynthesizerImp::getDownflow() { return ttsEngine_->getDownflow(); }

// Stores the state before reporting it, so a delegate that calls back finds the new one. Cancel
// and synthesizing also clear endCode_, so a code meant for the end must be stored after this
// call. windDown() calls this with endMutex_ held, so a delegate must not wait there for another
// thread that needs that mutex.
void VoiceSynthesizerImp::setTTSState(int state) {
  state_.store(state);
  auto d = delegate();
  switch (state) {
    case kTTSEnd:
      LogManager::showLog("[TTSState]:TTSEndState");
      if (d) d->onVoiceSynthesizerImpTTSEndState(endCode_.load());
      break;
    // The delegate sees initialising as synthesizing; kTTSInit itself stays internal.
    case kTTSInit:
      LogManager::showLog("[TTSState]:TTSInitState");
      if (d) d->onVoiceSynthesizerImpState(kTTSSynthesizing);
      break;
    case kTTSCancel:
      LogManager::showLog("[TTSState]:TTSCancelState");
      endCode_.store(0);
      if (d) d->onVoiceSynthesizerImpState(kTTSCancel);
      break;
    // Not reported: the delegate hears of an error only through the end report that follows the
    // wind-down.
    case kTTSErrorHander:
      LogManager::showLog("[TTSState]:TTSErrorHanderState");
      break;
    case kTTSSynthesizing:
      LogManager::showLog("[TTSState]:TTSSynthesizingState");
      endCode_.store(0);
      if (d) d->onVoiceSynthesizerImpState(kTTSSynthesizing);
      break;
    case kTTSPlaying:
      LogManager::showLog("[TTSState]:TTSAudioPlayStata");
      if (d) d->onVoiceSynthesizerImpState(kTTSPlaying);
      break;
    case kTTSPaused:
      if (d) d->onVoiceSynthesizerImpState(kTTSPaused);
      break;
    case kTTSPlayFinished:
      LogManager::showLog("[TTSState]:TTSAudioPlayFinishState");
      if (d) d->onVoiceSynthesizerImpState(kTTSPlayFinished);
      break;
    default:
      break;
  }
}

bool VoiceSynthesizerImp::isConnected() { return remoteHost_.isConnected(); }

bool VoiceSynthesizerImp::start() {
  const int state = state_.load();
  if (state != kTTSNew && state != kTTSEnd && state != kTTSCancel && state != kTTSPlayFinished) {
    LogManager::showLog("_ttsCurrentState:%d", state);
    LogManager::showLog("[VoiceSynthesizerImp] 正在会话中，不能重复调用。");
    return false;
  }
  // Must come before the checks below, since enterEnd() would otherwise swallow their end report
  // as a repeat of the last run's.
  runEnded_.store(false);
  if (!isConnected()) {
    errorHander(kSpeechNoNetwork);
    return true;
  }
  if (text_.empty()) {
    errorHander(kSpeechNoText);
    return true;
  }
  {
    // Drops blocks left by a cancelled run. The zero progress also makes the first engine report
    // switch the state to playing.
    std::lock_guard lock(blocksMutex_);
    playingBufferProgress_ = willPlayBufferProgress_ = 0;
    isBufferData1_ = true;
    willPlayBufferData1_.clear();
    willPlayBufferData2_.clear();
  }
  playProgress_.store(0);
  if (!ttsEngine_->isInit()) {
    // Flag and state are set before the thread starts: initThread() goes on only if it finds
    // kTTSInit, and a cancel in the meantime must see the engine as busy. The captured shared
    // pointer keeps the imp alive until the thread is done.
    initRunning_.store(true);
    setTTSState(kTTSInit);
    std::thread([self = shared_from_this()] { self->initThread(); }).detach();
  } else {
    startTTS();
  }
  return true;
}

void VoiceSynthesizerImp::initThread() {
  const int code = ttsEngine_->initialize(appID_);
  // Cleared before the result is handled, because engineBusy() counts it and a failed or cancelled
  // run could not end while it was set.
  initRunning_.store(false);
  if (code != 0) {
    LogManager::showLog("初始化出错");
    errorHander(code);
    return;
  }
  const int state = state_.load();
  if (state == kTTSInit) {
    // The queued start holds only a weak pointer, so it does not prolong the imp's life, and the
    // state is read again on the main thread because a cancel may arrive in between.
    std::weak_ptr<VoiceSynthesizerImp> weak = weak_from_this();
    kit::runOnMain([weak] {
      auto self = weak.lock();
      if (!self) return;
      const int now = self->state_.load();
      if (now == kTTSInit) {
        self->startTTS();
      } else if (now == kTTSCancel || now == kTTSErrorHander) {
        // Cancelled while the start was on its way to the main thread.
        std::lock_guard lock(self->endMutex_);
        self->endIfWoundDown();
      }
    });
  } else if (state == kTTSCancel || state == kTTSErrorHander) {
    std::lock_guard lock(endMutex_);
    endIfWoundDown();
  }
}

void VoiceSynthesizerImp::startTTS() {
  LogManager::showLog("startTTS[IN]");
  endCode_.store(0);
  const auto began = std::chrono::steady_clock::now();
  // The player starts first, so when it fails the engine has not been started and needs no cancel.
  if (!audioPlayer_->play()) {
    LogManager::showLog("player start error");
    errorHander(kSpeechPlaybackFailed);
    return;
  }
  LogManager::showLog("[MSC]:startTTS _audioPlayer play time=%f",
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  // Synthesising before the engine starts: its first report must find this state.
  setTTSState(kTTSSynthesizing);
  if (const int code = startEngineRun(); code != 0) errorHander(code);
  LogManager::showLog("startTTS[END]");
}

// endMutex_ is held across the engine's start, so a completion that arrives at once waits in
// onTTSComplete() until engineRunOpen_ is set. Otherwise its false could be overwritten with true
// and the engine would look busy for good.
int VoiceSynthesizerImp::startEngineRun() {
  std::lock_guard lock(endMutex_);
  // A cancelled run's completion not yet handled: the engine is still that run's.
  if (engineRunOpen_) return TTSEngine::kBusy;
  const int code = ttsEngine_->start();
  engineRunOpen_ = code == 0;
  return code;
}

void VoiceSynthesizerImp::onAudioBuffer(const char* bytes, unsigned length) {
  // An empty block carries nothing; the player's end mark is the one appended at completion.
  if (!bytes || length == 0) return;
  std::lock_guard lock(blocksMutex_);
  (isBufferData1_ ? willPlayBufferData1_ : willPlayBufferData2_).push_back(BufferData{std::string(bytes, length)});
}

// Takes the filled buffer and flips the flag in one locked step, so new blocks go to the other,
// empty one. The player is fed after the lock is released, so a slow append does not hold up
// onAudioBuffer().
void VoiceSynthesizerImp::submitDataToAudioPlay() {
  std::vector<BufferData> batch;
  {
    std::lock_guard lock(blocksMutex_);
    batch.swap(isBufferData1_ ? willPlayBufferData1_ : willPlayBufferData2_);
    isBufferData1_ = !isBufferData1_;
  }
  for (const BufferData& block : batch)
    audioPlayer_->appendData(block.bytes.data(), static_cast<unsigned>(block.bytes.size()));
}

// Hands over the gathered blocks when the whole percentage changes, so the reported figure trails
// the engine by one step. For reports of 20, 20 and 45, the first two pass on 0 and hand over
// nothing; the third hands the blocks over and passes on 20, with 45 kept for the next step.
void VoiceSynthesizerImp::onSynthesizerProgress(TTSEngine&, float percent) {
  const int state = state_.load();
  if (state == kTTSCancel || state == kTTSErrorHander) return;
  int playing;
  bool handOver = false;
  {
    std::lock_guard lock(blocksMutex_);
    playing = playingBufferProgress_;
  }
  // Called between the two locked sections, because it runs delegate code that should not hold
  // blocksMutex_.
  if (playing == 0) setTTSState(kTTSPlaying);
  {
    std::lock_guard lock(blocksMutex_);
    if (willPlayBufferProgress_ != 0 && willPlayBufferProgress_ != static_cast<int>(percent)) {
      playingBufferProgress_ = willPlayBufferProgress_;
      handOver = true;
    }
    willPlayBufferProgress_ = static_cast<int>(percent);
    playing = playingBufferProgress_;
  }
  if (handOver) submitDataToAudioPlay();
  if (auto d = delegate()) d->onVoiceSynthesizerImpBufferProgress(static_cast<float>(playing));
}

void VoiceSynthesizerImp::onTTSComplete(TTSEngine&) {
  LogManager::showLog("合成完成...");
  auto woundDown = [this] {
    const int state = state_.load();
    return state == kTTSCancel || state == kTTSErrorHander;
  };
  std::unique_lock lock(endMutex_);
  if (woundDown()) {
    engineRunOpen_ = false;
    if (playerBusy()) LogManager::showLog("TTSEngine完成，等待播放器停止回调");
    endIfWoundDown();
    return;
  }
  // Released while the last blocks and the delegate call go out. A cancel can get in meanwhile,
  // which is why the state is checked again after relocking.
  lock.unlock();
  int playing;
  {
    std::lock_guard blocks(blocksMutex_);
    // No further report will promote the pending figure, so it is done here: with 45 handed over
    // and 100 pending, the delegate now gets 100.
    playingBufferProgress_ = willPlayBufferProgress_;
    playing = playingBufferProgress_;
  }
  submitDataToAudioPlay();
  if (auto d = delegate()) d->onVoiceSynthesizerImpBufferProgress(static_cast<float>(playing));
  // The run closes and its end mark goes in one step: no new run can begin in between and take
  // this end mark for its own.
  lock.lock();
  engineRunOpen_ = false;
  if (woundDown()) {
    endIfWoundDown();  // cancelled while the last blocks were handed over
    return;
  }
  audioPlayer_->appendData(nullptr, 0);
}

void VoiceSynthesizerImp::onTTSEngineError(TTSEngine& engine, int code) {
  LogManager::showLog("onTTSEngineError");
  {
    std::lock_guard lock(endMutex_);
    // A session that never began sends no completion: this error is its run's last report.
    if (!engine.isSession()) engineRunOpen_ = false;
  }
  errorHander(code);
}

void VoiceSynthesizerImp::onBuffering(BaseAudioPlayer&) { LogManager::showLog("播放器onBuffering"); }

void VoiceSynthesizerImp::onProgress(BaseAudioPlayer&, float fraction) {
  int playing;
  {
    std::lock_guard lock(blocksMutex_);
    playing = playingBufferProgress_;
  }
  LogManager::showLog("+++++++progress = %f, _playingBufferProgress = %f", static_cast<double>(fraction),
                      static_cast<double>(playing));
  // Scales the player's fraction by the share handed over so far: 0.5 with 40 percent handed over
  // is 20 percent of the whole text.
  const float percent = fraction * static_cast<float>(playing);
  playProgress_.store(percent);
  if (auto d = delegate()) d->onVoiceSynthesizerImpPlayProgress(percent);
}

void VoiceSynthesizerImp::onPlaying(BaseAudioPlayer&) {
  LogManager::showLog("播放器onPlaying");
  const int state = state_.load();
  // A late player callback must not bring a cancelled, failed or ended run back to life.
  if (state != kTTSCancel && state != kTTSErrorHander && state != kTTSEnd) setTTSState(kTTSPlaying);
}

void VoiceSynthesizerImp::onPaused(BaseAudioPlayer&) {
  LogManager::showLog("播放器onPaused");
  const int state = state_.load();
  if (state != kTTSCancel && state != kTTSErrorHander && state != kTTSEnd) setTTSState(kTTSPaused);
}

// The player's own code is only logged; the end report carries kSpeechPlaybackFailed.
void VoiceSynthesizerImp::onPlayError(BaseAudioPlayer&, int code) {
  LogManager::showLog("播放器onPlayError");
  LogManager::showLog("player error %d", code);
  errorHander(kSpeechPlaybackFailed);
}

// During a wind-down this is the player's half of the end, and the engine may still be
// outstanding. In a normal run, 100 percent goes out before the finished state, so the progress is
// complete when that state arrives. The state does not move on to kTTSEnd by itself.
void VoiceSynthesizerImp::onFinished(BaseAudioPlayer&) {
  LogManager::showLog("onFinished播放器");
  const int state = state_.load();
  if (state == kTTSCancel || state == kTTSErrorHander) {
    std::lock_guard lock(endMutex_);
    if (engineBusy()) LogManager::showLog("播放器onFinished，等待TTSEngine完成回调");
    endIfWoundDown();
    return;
  }
  if (state == kTTSEnd) return;
  playProgress_.store(100);
  LogManager::showLog("_playProgress:%f", 100.0);
  if (auto d = delegate()) d->onVoiceSynthesizerImpPlayProgress(100);
  setTTSState(kTTSPlayFinished);
}

// A paused player counts as busy, and so does a stopped one whose thread is still running.
bool VoiceSynthesizerImp::playerBusy() const {
  return audioPlayer_->getPlayerThreadStatus() || audioPlayer_->getStatus() != kPlayStopped;
}

// Under endMutex_.
bool VoiceSynthesizerImp::engineBusy() const { return engineRunOpen_ || initRunning_.load(); }

// The exchange lets one end report through per run; a repeat only stores the state. start() clears
// the flag.
void VoiceSynthesizerImp::enterEnd() {
  if (runEnded_.exchange(true)) {
    state_.store(kTTSEnd);
    return;
  }
  setTTSState(kTTSEnd);
}

// The caller holds endMutex_. Engine completion, player finish and initialisation can come in any
// order, so each calls this and the last one to go idle ends the run.
void VoiceSynthesizerImp::endIfWoundDown() {
  const int state = state_.load();
  if (state != kTTSCancel && state != kTTSErrorHander) return;
  if (playerBusy() || engineBusy()) return;
  enterEnd();
}

void VoiceSynthesizerImp::windDown(int state, int code) {
  std::lock_guard lock(endMutex_);
  const bool engine = engineBusy();
  const bool player = playerBusy();
  // With nothing running, no callback would come to end the run, so it ends here, with the code
  // stored first for the end report.
  if (!engine && !player) {
    endCode_.store(code);
    enterEnd();
    return;
  }
  // The state changes before the engine and player are stopped, so that callbacks from stopping
  // them see a wind-down. The code follows because setting kTTSCancel clears it.
  setTTSState(state);
  endCode_.store(code);
  if (ttsEngine_->isWorking()) ttsEngine_->cancel();
  if (player) audioPlayer_->stop();
  // A player that was idle has nothing to report back: look again now.
  endIfWoundDown();
}

void VoiceSynthesizerImp::errorHander(int code) {
  LogManager::showLog("errorHander[IN]");
  if (state_.load() == kTTSCancel) {
    // Already winding down for a cancel: the end stays the cancel's.
    std::lock_guard lock(endMutex_);
    endIfWoundDown();
  } else {
    windDown(kTTSErrorHander, code);
  }
  LogManager::showLog("errorHander[END]");
}

// A second cancel does nothing while the first winds down. A cancel during an error's wind-down
// takes over, and the run ends with 0.
void VoiceSynthesizerImp::cancel() {
  LogManager::showLog("cancel imp , current State =%d", state_.load());
  if (state_.load() == kTTSCancel) return;
  windDown(kTTSCancel, 0);
}

// state_ is left alone here; it follows when the player reports back through onPaused() or
// onPlaying().
void VoiceSynthesizerImp::pause() { audioPlayer_->pause(); }
void VoiceSynthesizerImp::resume() { audioPlayer_->resume(); }

// Only the player is involved: the engine is not asked to synthesise again.
void VoiceSynthesizerImp::rePlay() {
  if (audioPlayer_->getStatus() == kPlayPaused)
    audioPlayer_->resume();
  else
    audioPlayer_->rePlay();
}

// Unlike cancel(), this leaves the engine running and sets no wind-down state.
void VoiceSynthesizerImp::stop() {
  LogManager::showLog("voicesynthesizerImp stop");
  audioPlayer_->stop();
}
