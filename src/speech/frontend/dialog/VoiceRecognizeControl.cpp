/*
 * Runs the recognition dialog as a state machine over one recognizer. start begins an attempt; the
 * recognizer's reports come back through the Reports relay to the main thread, where state codes
 * pick the face to show, created on first use and swapped in by setState. The end code either
 * closes the dialog or puts up the error face. Finishing goes through selfHiddden, which clears
 * curState_ and attempting_ and then tells the delegate. VoiceRecognizeControl is the public shell
 * that hosts this view and forwards its results and its end.
 */
#include "speech/frontend/dialog/VoiceRecognizeControl.h"

#include <algorithm>
#include <any>

#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/ScreenChange.h"
#include "speech/frontend/adverts/AdvertiseManager.h"
#include "speech/frontend/dialog/DialogArtwork.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechErrors.h"

namespace {

constexpr const char* kSlogan = "云听语音,听懂您说的每一句话";
const std::vector<std::string> kDefaultTips = {"请保持语气平稳、语速适中", "请距离麦克风10厘米左右",
                                               "请在相对安静的环境下使用", "您可以一次说几句话哦"};

}  // namespace

// Carries the recognizer's reports (from its threads) to the dialog on the main thread, in order,
// and drops them once the dialog is gone.
class VoiceRecognizeControlImp::Reports : public VoiceRecognizerDelegate {
 public:
  Reports(VoiceRecognizeControlImp* imp, kit::LifeToken token) : imp_(imp), token_(std::move(token)) {}

  void onVoiceRecognizerState(int state) override {
    post([state](VoiceRecognizeControlImp& imp) { imp.onVoiceRecognizerState(state); });
  }
  void onVoiceRecognizerISREndState(int code) override {
    post([code](VoiceRecognizeControlImp& imp) { imp.onVoiceRecognizerISREndState(code); });
  }
  void onVoiceRecognizerResult(const RecognitionResultList& results) override {
    // The list is captured by value because the reference may not outlive this call, while the
    // posted work runs later.
    post([results](VoiceRecognizeControlImp& imp) { imp.onVoiceRecognizerResult(results); });
  }
  void onVoiceRecognizerProgress(float progress) override {
    post([progress](VoiceRecognizeControlImp& imp) { imp.onVoiceRecognizerProgress(progress); });
  }

 private:
  // Copies the raw pointer into the closure instead of capturing this relay, so the posted work
  // does not depend on the relay still existing. The token ties the work to the dialog's life,
  // which is what makes using the raw pointer possible.
  void post(std::function<void(VoiceRecognizeControlImp&)> fn) {
    VoiceRecognizeControlImp* imp = imp_;
    kit::runOnMain(token_, [imp, fn = std::move(fn)] { fn(*imp); });
  }
  VoiceRecognizeControlImp* imp_;
  kit::LifeToken token_;
};

VoiceRecognizeControlImp::VoiceRecognizeControlImp(const kit::Rect& frame, const std::string& initParam)
    : ISRBaseView(frame), backgroundImage_(dialogImage("dialog_background")), initParam_(initParam) {
  setBackgroundColor(kit::Color::clear());
  // Has to exist before the first ensureState call, since each face is given the recognizer when
  // it is created.
  voiceRecognizer_ = VoiceRecognizer::create(initParam);
  reports_ = std::make_shared<Reports>(this, lifeGuard().token());
  voiceRecognizer_->setDelegate(reports_);
  {
    auto adverts = AdvertiseManager::instance();
    adverts->setParam(initParam);
  }
  AdvertiseManager::unInit();
  // The advert lines are added before any face, so the faces lie above them. The waiting and
  // cancel faces are made ahead; the others wait for the first report that needs them.
  initAdvertise();
  ensureState(waitingState_);
  ensureState(cancelState_);
  setHidden(true);
}

VoiceRecognizeControlImp::~VoiceRecognizeControlImp() {
  LogManager::showLog("VoiceRecognizeControlImp dealloc");
  // The delegate is removed before the cancel, so that reports caused by the cancel are not sent
  // to a dialog being destroyed.
  voiceRecognizer_->setDelegate({});
  voiceRecognizer_->cancel();
}

template <class State>
State& VoiceRecognizeControlImp::ensureState(std::shared_ptr<State>& slot) {
  if (!slot) {
    slot = std::make_shared<State>(kit::Rect{0, 0, frame().size.width, frame().size.height}, voiceRecognizer_, this);
    addSubview(slot);
  }
  return *slot;
}

void VoiceRecognizeControlImp::initAdvertise() {
  const double w = frame().size.width, h = frame().size.height;
  // The hint line lies between the advert line above it and the states' buttons below, which are
  // drawn over whatever reaches under them.
  const kit::Rect advertLine{w / 16, 9 * h / 16 - 5, w - w / 8, h / 11};
  const double buttonsTop = VoiceRecognizeControlBaseState::leftButtonRect().y();
  // Fills the gap between the advert line and the buttons, but never gets lower than h / 11. For h
  // = 176 the advert line ends at 94 + 16 = 110: with buttons at 140 the hint line is 28 high and
  // starts at 110; with buttons at 120 only 8 would be left, so it stays 16 high and starts at
  // 102, under the advert line's lower part.
  const double lineHeight = std::max(h / 11, buttonsTop - 2 - advertLine.maxY());
  advertiseControl_ =
      std::make_shared<AdvertiseControl>(kit::Rect{w / 32, buttonsTop - 2 - lineHeight, w - w / 16, lineHeight});
  addSubview(advertiseControl_);
  regulateAdversiteControl_ = std::make_shared<RegulateAdversiteControl>(advertLine);
  addSubview(regulateAdversiteControl_);
}

void VoiceRecognizeControlImp::setAdvertise(const std::string& engineType) {
  // Cleared first, or the texts of earlier attempts would pile up. Fetched texts win over the
  // built-in ones; without them "sms" gets all the tips, "keywordupload" or an empty type the
  // slogan, and other types the first three tips. The show time is set here only for the built-in
  // texts.
  advertiseControl_->clearAdvertiseItem();
  if (advertiseData_ && !advertiseData_->lsTextsArray.empty()) {
    for (const std::string& text : advertiseData_->lsTextsArray) advertiseControl_->addAdvertiseItem(text);
    return;
  }
  std::vector<std::string> texts;
  if (engineType == "sms")
    texts = kDefaultTips;
  else if (engineType == "keywordupload" || engineType.empty())
    texts = {kSlogan};
  else
    texts.assign(kDefaultTips.begin(), kDefaultTips.begin() + 3);
  for (const std::string& text : texts) advertiseControl_->addAdvertiseItem(text);
  advertiseControl_->setEveryAdvertiseShowTime(AdvertiseControl::kDefaultShowSeconds);
}

void VoiceRecognizeControlImp::setDescription(const std::map<std::string, std::map<std::string, std::string>>& d) {
  description_ = d;
  // The observer is registered once; later calls only replace the map, which viewMicBlogShow reads
  // when the notification arrives.
  if (observingDescription_) return;
  observingDescription_ = true;
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), kViewMicBlogShowNotification,
                                                       [this](const kit::Notification& n) {
                                                         // The pointer form of any_cast gives null instead of
                                                         // throwing when the notification carries some other
                                                         // type.
                                                         if (const auto* shown = std::any_cast<kit::View*>(&n.object))
                                                           viewMicBlogShow(*shown);
                                                       });
}

void VoiceRecognizeControlImp::viewMicBlogShow(kit::View*) {
  const char* key = nullptr;
  // The null check on curState_ matters: a face not created yet has a null slot, which would equal
  // a null curState_ and pick a key with no face to describe.
  if (curState_ && curState_ == recordingState_.get())
    key = "RECORDING";
  else if (curState_ && curState_ == uploadState_.get())
    key = "UPLOADING";
  else if (curState_ && curState_ == waitingState_.get())
    key = "WAITING";
  if (!key) return;
  if (auto found = description_.find(key); found != description_.end()) curState_->setDescription(found->second);
}

void VoiceRecognizeControlImp::setEngine(const std::string& engineType, const std::string& engineParam,
                                         const std::string& grammarId) {
  voiceRecognizer_->setEngine(engineType, engineParam, grammarId);
  // Kept here as well because start chooses the hint texts by it.
  engineType_ = engineType;
}

void VoiceRecognizeControlImp::setSampleRate(int sampleRate) { voiceRecognizer_->setSampleRate(sampleRate); }

bool VoiceRecognizeControlImp::start() {
  // curState_ alone is not enough: between a successful start and the first reported state there
  // is no face yet, and attempting_ covers that gap. Both are cleared in selfHiddden.
  if (curState_ || attempting_) {
    LogManager::showLog("正在会话中，不能重复调用。");
    return false;
  }
  // Fetched once per attempt, so the links, the hint texts and the waiting face work from the same
  // data. Without data an empty list replaces the links of the attempt before.
  advertiseData_ = AdvertiseManager::instance()->getAdvertiseData();
  regulateAdversiteControl_->setLinksArray(advertiseData_ ? advertiseData_->adLinksArray : std::vector<AdLinks>{});
  // On a refusal attempting_ is still false, so a later start is not turned away; the caller
  // learns of the failure from the return value.
  if (!voiceRecognizer_->start()) {
    setHiddenWithSuperview(true);
    return false;
  }
  attempting_ = true;
  setAdvertise(engineType_);
  if (isShowUI_) selfShow();
  regulateAdversiteControl_->refresh();
  return true;
}

void VoiceRecognizeControlImp::rePlay() { voiceRecognizer_->playPrevRecord(); }
void VoiceRecognizeControlImp::cancel() {
  // An error view waiting for the user would keep the dialog busy for good once its screen is
  // gone: a cancel ends that attempt as the view's own cancel button does.
  if (curState_ && (curState_ == finishState_.get() || curState_ == finishMoreState_.get())) {
    finish();
    return;
  }
  voiceRecognizer_->cancel();
}
int VoiceRecognizeControlImp::getUpflow() { return voiceRecognizer_->getUpflow(); }
int VoiceRecognizeControlImp::getDownflow() { return voiceRecognizer_->getDownflow(); }

void VoiceRecognizeControlImp::setShowUI(bool show) {
  isShowUI_ = show;
  selfHiddden();
}

void VoiceRecognizeControlImp::setState(VoiceRecognizeControlBaseState* state) {
  // Asking for the current face again changes nothing, not even its visibility, so a caller that
  // needs it visible again must unhide it itself, as the end report does.
  if (state == curState_) return;
  kit::noteShownChanged();
  if (curState_) curState_->hide();
  // Recorded even when the UI is switched off, so the busy check in start and the progress routing
  // still work with nothing shown.
  curState_ = state;
  if (isShowUI_ && curState_) {
    curState_->show();
    // The faces are siblings of the same size, and one created later would otherwise lie above
    // this one.
    bringSubviewToFront(curState_);
  }
}

void VoiceRecognizeControlImp::onVoiceRecognizerState(int state) {
  LogManager::showLog("onVoiceRecognizerState");
  // The recognizer's threads report apart: the recorder's last word (its stop, a cancel) may reach
  // the main thread after the session's end has closed the dialog. A face taken up then would stay
  // the dialog's current one, and every later start would be refused as a session under way.
  const bool ofAnAttempt =
      state == kVRCancel || state == kVRRecording || state == kVRRecordStop || state == kVRUploading;
  // The playback states pass without an attempt, because rePlay starts the player without setting
  // attempting_.
  if (ofAnAttempt && !attempting_) return;
  switch (state) {
    case kVRCancel:
      LogManager::showLog("VRCancelState...");
      setState(&ensureState(cancelState_));
      break;
    case kVRRecording:
      LogManager::showLog("VRRecordingState...");
      setState(&ensureState(recordingState_));
      break;
    case kVRRecordStop:
      LogManager::showLog("VRRecordStopState...");
      // The advert data is handed over before the face is shown.
      ensureState(waitingState_).setAdvertiseData(advertiseData_);
      setState(waitingState_.get());
      break;
    case kVRInit:
      LogManager::showLog("VRInitState...");
      break;
    case kVRUploading:
      LogManager::showLog("VRUploadingState...");
      setState(&ensureState(uploadState_));
      break;
    case kVRPlaying:
      LogManager::showLog("VRPlayState...");
      setState(&ensureState(audioPlayState_));
      break;
    case kVRPaused:
      LogManager::showLog("VRPauseState...");
      setState(&ensureState(audioPauseState_));
      break;
    case kVRPlayFinished: {
      LogManager::showLog("_finishState...");
      auto& more = ensureState(finishMoreState_);
      more.setDelegate(kit::Guarded<VoiceISRStateDelegate>(this));
      setState(&more);
      // Shows the code of the last end report, which is still in error_ once the playback is over.
      more.setInfo(error_);
      break;
    }
    default:
      break;
  }
}

void VoiceRecognizeControlImp::onVoiceRecognizerISREndState(int endCode) {
  LogManager::showLog("onVoiceRecognizerISREndState endcode =%d", endCode);
  if (endCode == kSpeechSuccess && resultsUnusable_) endCode = kSpeechNoResult;
  resultsUnusable_ = false;
  // Stored before any closing, because selfHiddden passes error_ to the delegate.
  error_ = endCode;
  // These codes leave nothing to tell the user, and without a UI there is no view to wait on, so
  // the dialog closes at once. With other codes attempting_ stays set while the error face is up:
  // start keeps refusing, and the states of a renewed recording still get through.
  if (endCode == kSpeechSuccess || endCode == kSpeechUploadSucceeded || endCode == kSpeechUploadCancelled ||
      !isShowUI_) {
    finish();
    return;
  }
  auto& finishState = ensureState(finishState_);
  finishState.setDelegate(kit::Guarded<VoiceISRStateDelegate>(this));
  finishState.setInfo(endCode);
  // The error view may still be the current one (after its speak-again button): show it again.
  finishState.setHidden(false);
  setState(&finishState);
}

void VoiceRecognizeControlImp::onVoiceRecognizerResult(const RecognitionResultList& results) {
  LogManager::showLog("onVoiceRecognizerResult ");
  resultsUnusable_ = false;
  if (auto* d = delegate_.get()) d->onResult(*this, results);
}

void VoiceRecognizeControlImp::onVoiceRecognizerProgress(float progress) {
  // Progress goes only to the playing or paused face that is current; a report arriving after the
  // face has changed is dropped.
  if (curState_ && curState_ == audioPlayState_.get()) {
    LogManager::showLog("onVoiceRecognizerProgress _audioPlayState = %f", progress);
    audioPlayState_->setProgress(progress);
  } else if (curState_ && curState_ == audioPauseState_.get()) {
    LogManager::showLog("onVoiceRecognizerProgress _audioPauseState = %f", progress);
    audioPauseState_->setProgress(progress);
  }
}

void VoiceRecognizeControlImp::onFinish(VoiceRecognizeControlBaseState&) {
  LogManager::showLog("onFinish");
  finish();
}

void VoiceRecognizeControlImp::finish() {
  LogManager::showLog("\n finish");
  selfHiddden();
}

// The dialog is a panel over its screen: its coming and going, and each of its faces (listening,
// cancelling, an error), change what the window shows, so the rest of a burst of clicks or back keys
// aimed at one face does not land on the next (kit/ui/ScreenChange.h).
void VoiceRecognizeControlImp::setHiddenWithSuperview(bool hidden) {
  // Compared before setHidden changes the answer, so hiding an already hidden dialog does not
  // count as a screen change.
  if (hidden != isHidden()) kit::noteShownChanged();
  setHidden(hidden);
  // The public view around this one starts hidden too, so both have to switch together or the
  // dialog would stay invisible.
  if (auto* parent = superview()) parent->setHidden(hidden);
}

void VoiceRecognizeControlImp::selfHiddden() {
  LogManager::showLog("\n selfHiddden");
  setHiddenWithSuperview(true);
  if (curState_) curState_->hide();
  curState_ = nullptr;
  advertiseControl_->stop();
  attempting_ = false;
  // Comes last on purpose: curState_ and attempting_ are already cleared, so a delegate that calls
  // start from here is not refused as busy.
  if (auto* d = delegate_.get()) d->onRecognizeEnd(*this, error_);
}

void VoiceRecognizeControlImp::selfShow() {
  setHiddenWithSuperview(false);
  advertiseControl_->start();
}

void VoiceRecognizeControlImp::draw(kit::Painter& painter, const kit::Rect& dirty) {
  ISRBaseView::draw(painter, dirty);
  drawPicByImage(painter, backgroundImage_, bounds());
}

void VoiceRecognizeControlImp::touchesBegan(const kit::Touch& t) {
  // The touch is converted to the link line's own coordinates, since this view receives it on that
  // line's behalf.
  regulateAdversiteControl_->touchAt(t.locationIn(regulateAdversiteControl_.get()));
}

// ---- the public view ----

VoiceRecognizeControl::VoiceRecognizeControl(kit::Point origin, const std::string& initParam)
    : kit::View(kit::Rect{origin.x, origin.y, kWidth, kHeight}) {
  // Stays hidden until the inner view shows itself and its parent on a successful start.
  setHidden(true);
  setBackgroundColor(kit::Color::clear());
  imp_ = std::make_shared<VoiceRecognizeControlImp>(kit::Rect{0, 0, kWidth, kHeight}, initParam);
  imp_->setDelegate(kit::Guarded<VoiceRecognizeControlImpDelegate>(this));
  addSubview(imp_);
}

VoiceRecognizeControl::~VoiceRecognizeControl() { LogManager::showLog("VoiceRecognizeControl dealloc"); }

std::string VoiceRecognizeControl::getErrorDescription(int code) { return speech_error_description(code); }

void VoiceRecognizeControl::setShowLog(bool on) { LogManager::setShowLog(on); }

void VoiceRecognizeControl::onResult(VoiceRecognizeControlImp&, const RecognitionResultList& results) {
  // Passes itself on as the sender, so the outer delegate deals with the public view and not with
  // the inner one.
  if (auto* d = delegate_.get()) d->onResult(*this, results);
}

void VoiceRecognizeControl::onRecognizeEnd(VoiceRecognizeControlImp&, int error) {
  if (auto* d = delegate_.get()) d->onRecognizeEnd(*this, error);
}
