/*
 * Drives the dialog from the synthesizer's reports. Reports moves each one to the main thread,
 * where VoiceSynthesizerControlImp picks the state view, updates the progress bars and tells its
 * delegate, the public VoiceSynthesizerControl, which passes it to the app's delegate. With the UI
 * off no state view is chosen, and the run's end goes straight to the delegate. With the UI on, an
 * error first shows the finish view, and the delegate hears of the end only when that view calls
 * onFinish().
 */
#include "speech/frontend/synthesis/VoiceSynthesizerControl.h"

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "speech/frontend/dialog/DialogArtwork.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechErrors.h"
#include "speech/frontend/support/SpeechSettings.h"

// Carries the synthesizer's reports (from its threads) to the dialog on the main thread, in order.
class VoiceSynthesizerControlImp::Reports : public VoiceSynthesizerDelegate {
 public:
  Reports(VoiceSynthesizerControlImp* imp, kit::LifeToken token) : imp_(imp), token_(std::move(token)) {}
  void onVoiceSynthesizerState(int state) override {
    post([state](VoiceSynthesizerControlImp& imp) { imp.onVoiceSynthesizerState(state); });
  }
  void onVoiceSynthesizerTTSEndState(int code) override {
    post([code](VoiceSynthesizerControlImp& imp) { imp.onVoiceSynthesizerTTSEndState(code); });
  }
  void onVoiceSynthesizerBufferProgress(float p) override {
    post([p](VoiceSynthesizerControlImp& imp) { imp.onVoiceSynthesizerBufferProgress(p); });
  }
  void onVoiceSynthesizerPlayProgress(float p) override {
    post([p](VoiceSynthesizerControlImp& imp) { imp.onVoiceSynthesizerPlayProgress(p); });
  }

 private:
  // Captures a copy of the imp pointer rather than this, so a queued call does not depend on the
  // Reports object still existing when it runs.
  void post(std::function<void(VoiceSynthesizerControlImp&)> fn) {
    VoiceSynthesizerControlImp* imp = imp_;
    kit::runOnMain(token_, [imp, fn = std::move(fn)] { fn(*imp); });
  }
  VoiceSynthesizerControlImp* imp_;
  kit::LifeToken token_;
};

// The synthesizer has to exist before the state views, which share it. The dialog starts hidden
// and is revealed by selfShow() when a run starts.
VoiceSynthesizerControlImp::VoiceSynthesizerControlImp(const kit::Rect& frame, const std::string& initParam)
    : TTSBaseView(frame), backgroundImage_(dialogImage("dialog_background")) {
  setBackgroundColor(kit::Color::clear());
  initAdvertise();
  voiceSynthesizer_ = VoiceSynthesizer::create(initParam);
  reports_ = std::make_shared<Reports>(this, lifeGuard().token());
  voiceSynthesizer_->setDelegate(reports_);
  const kit::Rect whole{0, 0, frame.size.width, frame.size.height};
  finishStateView_ = std::make_shared<FinishStateView>(whole, voiceSynthesizer_);
  cancelStateView_ = std::make_shared<CancelStateView>(whole, voiceSynthesizer_);
  synthesizingStateView_ = std::make_shared<SynthesizingStateView>(whole, voiceSynthesizer_);
  audioPlayStataView_ = std::make_shared<AudioPlayStataView>(whole, voiceSynthesizer_);
  audioPauseStateView_ = std::make_shared<AudioPauseStataView>(whole, voiceSynthesizer_);
  // The five pointers have different types, so the list must name the base type for them to
  // convert to.
  for (const std::shared_ptr<BaseStateView>& view : std::initializer_list<std::shared_ptr<BaseStateView>>{
           finishStateView_, cancelStateView_, synthesizingStateView_, audioPlayStataView_, audioPauseStateView_})
    addSubview(view);
  finishStateView_->setDelegate(kit::Guarded<BaseStateViewDelegate>(this));
  setHidden(true);
}

// The delegate is dropped before the cancel, so the reports the cancel causes are not posted to a
// dialog being destroyed.
VoiceSynthesizerControlImp::~VoiceSynthesizerControlImp() {
  LogManager::showLog("VoiceSynthesizerControlImp dealloc[IN]");
  voiceSynthesizer_->setDelegate({});
  voiceSynthesizer_->cancel();
}

// On the 282 x 210 panel the strip starts at y = 210 * 10 / 16 + 5 = 136.25 and is 210 / 9, about
// 23.3, high.
void VoiceSynthesizerControlImp::initAdvertise() {
  const double w = frame().size.width, h = frame().size.height;
  advertiseControl_ = std::make_shared<AdvertiseControl>(kit::Rect{0, h * 10 / 16 + 5, w, h / 9});
  advertiseControl_->addAdvertiseItem(kSlogan);
  advertiseControl_->setEveryAdvertiseShowTime(3.0);
  addSubview(advertiseControl_);
}

// Both values hide the dialog at once; with true it comes back at the next start() that is
// accepted.
void VoiceSynthesizerControlImp::setShowUI(bool show) {
  selfHiddden();
  isShowUI_ = show;
}

bool VoiceSynthesizerControlImp::start() {
  error_ = 0;  // a run reports its own end, never the code of an earlier one
  // True means the run was accepted, not that it will speak: a failure found inside the
  // synthesizer's start() also returns true and follows as an end report.
  if (!voiceSynthesizer_->start()) return false;
  if (isShowUI_) selfShow();
  return true;
}

void VoiceSynthesizerControlImp::cancel() {
  LogManager::showLog("[VoiceSynthesizerControllmp in] cancel");
  voiceSynthesizer_->cancel();
  LogManager::showLog("[VoiceSynthesizerControllmp out] cancel");
}

// The superview is the public view, which hides itself when built, so both must be unhidden. The
// bars go back to zero so that an earlier run's figures do not show.
void VoiceSynthesizerControlImp::selfShow() {
  setHidden(false);
  if (superview()) superview()->setHidden(false);
  advertiseControl_->start();
  audioPauseStateView_->setBuffer(0);
  audioPauseStateView_->setPlay(0);
  audioPlayStataView_->setBuffer(0);
  audioPlayStataView_->setPlay(0);
}

void VoiceSynthesizerControlImp::selfHiddden() {
  setHidden(true);
  if (superview()) superview()->setHidden(true);
  for (BaseStateView* view :
       {static_cast<BaseStateView*>(finishStateView_.get()), static_cast<BaseStateView*>(cancelStateView_.get()),
        static_cast<BaseStateView*>(synthesizingStateView_.get()),
        static_cast<BaseStateView*>(audioPlayStataView_.get()),
        static_cast<BaseStateView*>(audioPauseStateView_.get())})
    view->hide();
  // Without this reset, setState() would take the next run's first view for the current one if
  // they were the same, and leave it hidden.
  currentStateView_ = nullptr;
  advertiseControl_->stop();
}

// A repeated state changes nothing. A run that must initialise the engine reports kTTSSynthesizing
// twice, for example, but the view is shown once.
void VoiceSynthesizerControlImp::setState(BaseStateView* view) {
  if (!isShowUI_ || view == currentStateView_) return;
  if (currentStateView_) currentStateView_->hide();
  currentStateView_ = view;
  view->show();
}

// The dialog is hidden before the delegate is told, so a delegate that starts a new run from this
// call does not have its dialog hidden again afterwards.
void VoiceSynthesizerControlImp::finish() {
  if (isShowUI_) selfHiddden();
  if (auto* d = delegate_.get()) d->onSynthesizerEnd(*this, error_);
}

void VoiceSynthesizerControlImp::onFinish(BaseStateView&) { finish(); }

void VoiceSynthesizerControlImp::onVoiceSynthesizerState(int state) {
  LogManager::showLog("onVoiceSynthesizerState:%d", state);
  // Playing to the end produces a state report but no end report, so with the UI off
  // kTTSPlayFinished has to finish the run here. Cancels and errors finish through
  // onVoiceSynthesizerTTSEndState() instead.
  if (!isShowUI_) {
    if (state == kTTSPlayFinished) {
      LogManager::showLog("TTSEndState回调");
      finish();
    }
    return;
  }
  switch (state) {
    case kTTSCancel:
      LogManager::showLog("TTSCancelState回调");
      setState(cancelStateView_.get());
      break;
    case kTTSSynthesizing:
      LogManager::showLog("TTSSynthesizingState回调");
      setState(synthesizingStateView_.get());
      break;
    case kTTSPlaying:
      LogManager::showLog("TTSAudioPlayStata回调1");
      setState(audioPlayStataView_.get());
      LogManager::showLog("TTSAudioPlayStata回调2");
      break;
    // Finished playback shares the paused view and leaves the dialog open; the delegate hears of
    // the end when an end report follows, such as that of a later cancel(). The bars get the
    // stored whole figures, so 63.7 shows as 63.
    case kTTSPaused:
    case kTTSPlayFinished:
      LogManager::showLog(state == kTTSPaused ? "TTSAudioPlayPauseState回调" : "TTSAudioPlayFinishState回调");
      setState(audioPauseStateView_.get());
      audioPauseStateView_->setBuffer(static_cast<float>(bufferProgress_));
      audioPauseStateView_->setPlay(static_cast<float>(playProgress_));
      break;
    default:
      LogManager::showLog("未知状态：%d回调", state);
      break;
  }
}

void VoiceSynthesizerControlImp::onVoiceSynthesizerTTSEndState(int endCode) {
  LogManager::showLog("onVoiceSynthesizerTTSEndState:%d", endCode);
  // Stored before either path, because finish() reads it, and on the error path that happens only
  // later, from onFinish().
  error_ = endCode;
  if (!isShowUI_ || endCode == 0) {
    finish();
    return;
  }
  setState(finishStateView_.get());
  finishStateView_->setInfo(endCode);
}

// Both views are updated even though at most one is showing, so a switch between playing and
// paused keeps the bar in place.
void VoiceSynthesizerControlImp::onVoiceSynthesizerBufferProgress(float percent) {
  bufferProgress_ = static_cast<int>(percent);
  if (auto* d = delegate_.get()) d->onSynthesizerBufferProgressImp(percent);
  audioPauseStateView_->setBuffer(percent);
  audioPlayStataView_->setBuffer(percent);
}

void VoiceSynthesizerControlImp::onVoiceSynthesizerPlayProgress(float percent) {
  playProgress_ = static_cast<int>(percent);
  if (auto* d = delegate_.get()) d->onSynthesizerPlayProgressImp(percent);
  audioPauseStateView_->setPlay(percent);
  audioPlayStataView_->setPlay(percent);
}

kit::Rect VoiceSynthesizerControlImp::creditLineRect() const {
  const double w = frame().size.width, h = frame().size.height;
  const kit::Size size = kit::measureText(kCreditLine, kit::Font::system(12));
  return {w - size.width - 20, h * 9 / 16 - 5, size.width, size.height};
}

void VoiceSynthesizerControlImp::draw(kit::Painter& painter, const kit::Rect& dirty) {
  TTSBaseView::draw(painter, dirty);
  drawPicByImage(painter, backgroundImage_, bounds());
  setFillColor(painter, 158, 158, 158);
  const kit::Rect credit = creditLineRect();
  painter.drawText(kCreditLine, credit, kit::Font::system(12), kit::TextAlignment::Left, kit::LineBreakMode::WordWrap,
                   0);
  // The underline marks the part that opens the help page.
  const double x = frame().size.width - credit.size.width / 2 - 25;
  const double y = credit.origin.y + credit.size.height;
  painter.setStrokeColor(kit::Color::grey(158.0 / 255.0));
  painter.setLineWidth(1);
  kit::Path underline;
  underline.moveTo({x, y}).lineTo({x + credit.size.width / 3 + 3, y});
  painter.strokePath(underline);
}

// The whole credit line reacts to a touch, not just the underlined part.
void VoiceSynthesizerControlImp::touchesBegan(const kit::Touch& t) {
  if (!creditLineRect().contains(t.locationIn(this))) return;
  if (auto* app = kit::Application::shared()) app->openUrl(speech::settings::helpPageUrl());
}

// ---- the public view ----

VoiceSynthesizerControl::VoiceSynthesizerControl(kit::Point origin, const std::string& initParam)
    : kit::View(kit::Rect{origin.x, origin.y, kWidth, kHeight}) {
  setHidden(true);
  setBackgroundColor(kit::Color::clear());
  // The frame is relative to this view, hence the zero origin; the position in the parent comes
  // from the origin given to the constructor.
  imp_ = std::make_shared<VoiceSynthesizerControlImp>(kit::Rect{0, 0, kWidth, kHeight}, initParam);
  imp_->setDelegate(kit::Guarded<VoiceSynthesizerControlImpDelegate>(this));
  addSubview(imp_);
}

VoiceSynthesizerControl::~VoiceSynthesizerControl() { LogManager::showLog("VoiceSynthesizerControl dealloc"); }

std::string VoiceSynthesizerControl::getErrorDescription(int code) { return speech_error_description(code); }

void VoiceSynthesizerControl::setShowLog(bool on) {
  kit::log(kit::LogLevel::Info, "setShowLog");
  LogManager::setShowLog(on);
}

// Replaces the imp with this view as the sender, so the app's delegate deals only with the public
// type.
void VoiceSynthesizerControl::onSynthesizerEnd(VoiceSynthesizerControlImp&, int error) {
  if (auto* d = delegate_.get()) d->onSynthesizerEnd(*this, error);
}

void VoiceSynthesizerControl::onSynthesizerBufferProgressImp(float percent) {
  if (auto* d = delegate_.get()) d->onSynthesizerBufferProgress(percent);
}

void VoiceSynthesizerControl::onSynthesizerPlayProgressImp(float percent) {
  if (auto* d = delegate_.get()) d->onSynthesizerPlayProgress(percent);
}
