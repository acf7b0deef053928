/*
 * Builds the views the dialog switches between during an attempt: recording, waiting, cancelling,
 * uploading, replay, error and help. Each constructor sets the title and adds its controls, and
 * most buttons simply pass a request to the shared recognizer without changing the view
 * themselves. The error views differ: they can hide themselves and report a dismissal through
 * finishAttempt(). Overrides of show() and hide() start and stop what moves in a view, or reset it
 * for its next use, and then call the base, which changes the visibility.
 */
#include "speech/frontend/dialog/VoiceRecognizeControlStates.h"

#include <filesystem>

#include "kit/EventLoop.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Dump.h"
#include "kit/ui/Label.h"
#include "speech/frontend/dialog/DialogArtwork.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechErrors.h"
#include "speech/frontend/support/SpeechSettings.h"

namespace {

constexpr double panelWidth = VoiceRecognizeControlBaseState::kWidth;
constexpr double panelHeight = VoiceRecognizeControlBaseState::kHeight;

// Centred across the panel: 282 / 2 - 15 = 126, with the top at 210 / 3 - 10 = 60. The caller
// keeps the returned pointer as well as the view that holds it.
std::shared_ptr<kit::ActivityIndicator> addSpinner(kit::View& view) {
  auto spinner = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::White);
  spinner->setFrame({panelWidth / 2 - 15, panelHeight / 3 - 10, 30, 30});
  spinner->startAnimating();
  view.addSubview(spinner);
  return spinner;
}

// Placed at (35.25, 60), so its top lines up with the first message line that the base draws at x
// = 85.25.
std::shared_ptr<kit::ImageView> addFinishIcon(kit::View& view) {
  auto icon = std::make_shared<kit::ImageView>(kit::Rect{panelWidth / 8, 2 * panelHeight / 7, 45, 60});
  icon->setImage(dialogImage("finish_icon"));
  view.addSubview(icon);
  return icon;
}

}  // namespace

std::string errorCodeLine(int code) { return "错误码:" + std::to_string(code); }
std::string errorReasonLine(int code) { return "错误原因:" + speech_error_description(code); }

// ---- progress bar ----

void SpeechProgressBar::setProgress(double progress) {
  // Values outside 0 to 1 are pulled to the nearest end, so draw() can never fill past the track.
  // An unchanged value returns early and costs no redraw.
  progress = std::clamp(progress, 0.0, 1.0);
  if (progress == progress_) return;
  progress_ = progress;
  setNeedsDisplay();
}

void SpeechProgressBar::draw(kit::Painter& painter, const kit::Rect& dirty) {
  kit::View::draw(painter, dirty);
  const kit::Rect b = bounds();
  kit::Path track;
  // The track is 8 high and centred vertically: in a bar 20 high it runs from y = 6 to y = 14.
  track.addRoundedRect({0, b.size.height / 2 - 4, b.size.width, 8}, 4);
  painter.setFillColor(kit::Color::grey(0.35));
  painter.fillPath(track);
  kit::Path done;
  // Drawn over the track from the same left edge: at progress 0.5 a bar 180 wide is filled for 90.
  done.addRoundedRect({0, b.size.height / 2 - 4, b.size.width * progress_, 8}, 4);
  painter.setFillColor(kit::Color::rgb(64, 156, 255));
  painter.fillPath(done);
}

void SpeechProgressBar::describe(std::string& out) const {
  // Adding 0.5 before the cast rounds to the nearest whole percent: 0.426 gives 43.1 and prints as
  // 43%.
  kit::ui::dumpText(out, "progress", std::to_string(static_cast<int>(progress_ * 100 + 0.5)) + "%");
}

// ---- recording ----

VoiceRecognizeControlRecordingState::VoiceRecognizeControlRecordingState(const kit::Rect& frame,
                                                                         std::shared_ptr<VoiceRecognizer> engine,
                                                                         kit::View* superView)
    : VoiceRecognizeControlBaseState(frame, std::move(engine), superView) {
  setTexts("请说出内容", "", "");
  volumeControl_ = std::make_shared<VolumeControl>(
      kit::Rect{5 * panelWidth / 14, 4 * panelHeight / 14, panelWidth / 4, 2 * panelHeight / 7});
  addSubview(volumeControl_);
  // Both buttons only ask the recognizer. This view stays as it is until hide() is called on it,
  // which also ends the level timer.
  buttonStop_ = addButton(leftButtonRect(), "说完了", dialogImage("left_button"), dialogImage("left_button_pressed"),
                          {}, [this] { recognizer().stop(); });
  buttonCancel_ = addButton(rightButtonRect(), "取消", dialogImage("right_button"), dialogImage("right_button_pressed"),
                            {}, [this] { recognizer().cancel(); });
}

void VoiceRecognizeControlRecordingState::show() {
  // The level is polled, not pushed: each tick runs powerHander(), which reads the recognizer's
  // power. Every show() therefore needs a matching hide() to end the polling.
  timer_.start(kLevelInterval, true, [this] { powerHander(); });
  VoiceRecognizeControlBaseState::show();
}

void VoiceRecognizeControlRecordingState::hide() {
  // The timer stops before the meter is cleared, so no later tick can put a level back and the
  // next recording starts from zero.
  timer_.stop();
  volumeControl_->setVolume(0);
  VoiceRecognizeControlBaseState::hide();
}

void VoiceRecognizeControlRecordingState::powerHander() {
  // The cast drops the fraction: a power of 0.479 shows as volume 47.
  volumeControl_->setVolume(static_cast<int>(recognizer().getPower() * 100));
}

// ---- waiting for the result ----

VoiceRecognizeControlWaittingResultState::VoiceRecognizeControlWaittingResultState(
    const kit::Rect& frame, std::shared_ptr<VoiceRecognizer> engine, kit::View* superView)
    : VoiceRecognizeControlBaseState(frame, std::move(engine), superView) {
  setTexts("正在获取结果", "", "");
  gifAdversiteControl_ = std::make_shared<GifAdversiteControl>(
      kit::Rect{panelWidth / 4, 1.2 * panelHeight / 6, panelWidth / 2, 1.6 * panelHeight / 5});
  // Kept hidden until show() decides between this animation and the curve.
  gifAdversiteControl_->setHidden(true);
  addSubview(gifAdversiteControl_);
  // This button has no action and is disabled at once; it keeps the same place and caption as in
  // the recording view, so the buttons don't jump when the views change.
  buttonStop_ = addButton(leftButtonRect(), "说完了", dialogImage("left_button"), dialogImage("left_button_pressed"),
                          dialogImage("left_button_disabled"), {});
  buttonStop_->setEnabled(false);
  buttonCancel_ = addButton(rightButtonRect(), "取消", dialogImage("right_button"), dialogImage("right_button_pressed"),
                            {}, [this] { recognizer().cancel(); });
}

// Chooses the animation afresh on each call. The advert's image is used only if there is advert
// data, its version isn't the default one, and its image name is non-empty and names an existing
// file; every other case falls back to the curve.
void VoiceRecognizeControlWaittingResultState::show() {
  LogManager::showLog("VoiceRecognizeControlWaittingResultState...show...");
  // With an error code passed in, exists() reports a failed file check as false instead of
  // throwing, so an unreadable path also leads to the curve.
  std::error_code error;
  if (!advertiseData_ || advertiseData_->version == AdvertiseData::kDefaultVersion) {
    showCurve();
  } else if (!advertiseData_->animationImage.imageName.empty() &&
             std::filesystem::exists(advertiseData_->animationImage.imageName, error)) {
    gifAdversiteControl_->setAnimationImage(advertiseData_->animationImage);
    gifAdversiteControl_->setHidden(false);
  } else {
    showCurve();
  }
  VoiceRecognizeControlBaseState::show();
}

void VoiceRecognizeControlWaittingResultState::showCurve() {
  // The curve is made the first time it is needed and reused afterwards, so paintCurve_ stays null
  // while only advert images have been shown.
  if (!paintCurve_) {
    paintCurve_ = std::make_shared<PaintCurveControl>(
        kit::Rect{panelWidth / 4, panelHeight / 3, panelWidth / 2, panelHeight / 5});
    addSubview(paintCurve_);
  }
  paintCurve_->start();
}

void VoiceRecognizeControlWaittingResultState::hide() {
  LogManager::showLog("VoiceRecognizeControlWaittingResultState...hide...");
  // Both animations are dealt with whichever one was shown; the null check covers a view that has
  // never needed the curve.
  if (paintCurve_) paintCurve_->stop();
  gifAdversiteControl_->setHidden(true);
  VoiceRecognizeControlBaseState::hide();
}

// ---- cancelling, uploading ----

VoiceRecognizeControlCancelState::VoiceRecognizeControlCancelState(const kit::Rect& frame,
                                                                   std::shared_ptr<VoiceRecognizer> engine,
                                                                   kit::View* superView)
    : VoiceRecognizeControlBaseState(frame, std::move(engine), superView) {
  // This view offers no button: a cancel is already under way, so there is only the spinner to
  // show.
  setTexts("正在取消", "", "");
  activity_ = addSpinner(*this);
}

VoiceRecognizeControlUploadingState::VoiceRecognizeControlUploadingState(const kit::Rect& frame,
                                                                         std::shared_ptr<VoiceRecognizer> engine,
                                                                         kit::View* superView)
    : VoiceRecognizeControlBaseState(frame, std::move(engine), superView) {
  setTexts("上传中...", "", "");
  activity_ = addSpinner(*this);
  buttonCancle_ = addButton(fullButtonRect(), "取消", dialogImage("wide_button"), dialogImage("wide_button_pressed"),
                            {}, [this] { recognizer().cancel(); });
}

// ---- replay ----

VoiceRecognizeControlReplayState::VoiceRecognizeControlReplayState(const kit::Rect& frame,
                                                                   std::shared_ptr<VoiceRecognizer> engine,
                                                                   kit::View* superView, bool playing)
    : VoiceRecognizeControlBaseState(frame, std::move(engine), superView) {
  setTexts("录音回放", "", "");
  audioProgress_ = std::make_shared<SpeechProgressBar>(kit::Rect{40, 80, 180, 20});
  addSubview(audioProgress_);
  buttonCancel_ = addButton(fullButtonRect(), "取消", dialogImage("wide_button"), dialogImage("wide_button_pressed"),
                            {}, [this] { recognizer().cancel(); });
  // The choice is fixed at construction, so one object offers either pause or resume for its whole
  // life. Switching between them means showing another object, not changing this one.
  if (playing) {
    buttonPause_ = addButton({230, 65, 40, 40}, "", dialogImage("pause_button"), {}, {},
                             [this] { recognizer().pausePrevRecord(); });
  } else {
    buttonPause_ = addButton({230, 65, 40, 40}, "", dialogImage("resume_button"), {}, {},
                             [this] { recognizer().resumePrevRecord(); });
  }
}

// Takes a percentage, not a fraction: 42.5 becomes "42.500000" and then 0.425 for the bar. The
// value is worked out before any hand-over, so the main thread receives a finished number.
void VoiceRecognizeControlReplayState::setProgress(float percent) {
  const std::string formatted = std::to_string(percent);  // "%f", read back as the bar's value
  const double value = std::stod(formatted) / 100.0;
  if (kit::isMainThread())
    audioProgress_->setProgress(value);
  else
    kit::runOnMain(lifeGuard(), [this, value] { audioProgress_->setProgress(value); });
}

void VoiceRecognizeControlReplayState::hide() {
  // Empties the bar so that the next replay doesn't open with the last one's progress.
  audioProgress_->setProgress(0);
  VoiceRecognizeControlBaseState::hide();
}

// ---- error ----

VoiceRecognizeControlFinishState::VoiceRecognizeControlFinishState(const kit::Rect& frame,
                                                                   std::shared_ptr<VoiceRecognizer> engine,
                                                                   kit::View* superView)
    : VoiceRecognizeControlBaseState(frame, std::move(engine), superView) {
  addFinishIcon(*this);
  buttonReSpeak_ = addButton(leftButtonRect(), "重新说话", dialogImage("left_button"),
                             dialogImage("left_button_pressed"), {}, [this] { onReSpeak(); });
  buttonCancle_ = addButton(rightButtonRect(), "取消", dialogImage("right_button"), dialogImage("right_button_pressed"),
                            {}, [this] { onCancel(); });
}

// Can be called before or after show(), since setting the texts also asks for a redraw. Code 5,
// for example, gives the first line "错误码:5" and the second line its described reason.
void VoiceRecognizeControlFinishState::setInfo(int code) {
  setTexts("出错", errorCodeLine(code), errorReasonLine(code));
}

// The view is hidden before the recognizer is asked, so it is already out of the way if the
// attempt starts. On refusal it comes back through setHidden() and not show(), so the shown
// notification isn't posted a second time.
void VoiceRecognizeControlFinishState::onReSpeak() {
  hide();
  // A recognizer that refuses the new attempt leaves the error shown, so the dialog never sticks
  // with nothing on it.
  if (!recognizer().reSpeak()) setHidden(false);
}

// Doesn't call the recognizer; the delegate's onFinish() is what ends things from here. The view
// is hidden first, so the delegate is told about a view already dismissed.
void VoiceRecognizeControlFinishState::onCancel() {
  hide();
  finishAttempt();
}

VoiceRecognizeControlFinishMoreState::VoiceRecognizeControlFinishMoreState(const kit::Rect& frame,
                                                                           std::shared_ptr<VoiceRecognizer> engine,
                                                                           kit::View* superView)
    : VoiceRecognizeControlBaseState(frame, std::move(engine), superView) {
  addFinishIcon(*this);
  buttonList_ = addButton(leftButtonRect(), "更多", dialogImage("list_button_closed"),
                          dialogImage("list_button_closed_pressed"), {}, [this] { onListButtonDown(); });
  buttonCanel_ = addButton(rightButtonRect(), "取消", dialogImage("right_button"), dialogImage("right_button_pressed"),
                           {}, [this] {
                             hide();
                             finishAttempt();
                           });
  const kit::Rect list = leftButtonRect();
  // For a frame at (0, 0) the list is 268 wide and about 118.7 high, from y = 36 down to about the
  // buttons' top edge at 153.
  finishListControl_ = std::make_shared<FinishListControl>(
      kit::Rect{frame.origin.x + 6, frame.origin.y + 36, panelWidth - 14, panelHeight - list.size.height - 50},
      dialogImage("list_background"));
  finishListControl_->setHidden(true);
  finishListControl_->setAlpha(1.0);
  // Choices in the list come back to this object as onResay(), onResumeRecord() and onGet().
  finishListControl_->setDelegate(kit::Guarded<FinishListControlDelegate>(this));
  addSubview(finishListControl_);
}

void VoiceRecognizeControlFinishMoreState::setInfo(int code) {
  setTexts("出错", errorCodeLine(code), errorReasonLine(code));
}

// Sets the normal and the pressed picture together, so that pressing the button never shows the
// picture of the opposite state.
void VoiceRecognizeControlFinishMoreState::showListImages(bool open) {
  buttonList_->setBackgroundImage(dialogImage(open ? "list_button_open" : "list_button_closed"),
                                  kit::ControlState::Normal);
  buttonList_->setBackgroundImage(dialogImage(open ? "list_button_open_pressed" : "list_button_closed_pressed"),
                                  kit::ControlState::Highlighted);
}

void VoiceRecognizeControlFinishMoreState::onListButtonDown() {
  // The list's own hidden flag is the only record of open or closed: a hidden list gives open =
  // true and is then shown, and the next press reverses it.
  const bool open = finishListControl_->isHidden();
  finishListControl_->setHidden(!open);
  showListImages(open);
}

// Closes the list and restores the closed pictures, so the view always reappears with its list
// shut.
void VoiceRecognizeControlFinishMoreState::hide() {
  showListImages(false);
  finishListControl_->setHidden(true);
  VoiceRecognizeControlBaseState::hide();
}

void VoiceRecognizeControlFinishMoreState::alert() {
  auto alert = kit::AlertView::make("提示", "该功能尚未开发", nullptr, "确定");
  alert->show();
}

// Like the other two list callbacks, this passes the request on and closes the list, but leaves
// the view itself shown.
void VoiceRecognizeControlFinishMoreState::onResay(FinishListControl&) {
  recognizer().reSpeak();
  finishListControl_->setHidden(true);
}

void VoiceRecognizeControlFinishMoreState::onResumeRecord(FinishListControl&) {
  // Calls playPrevRecord(), whereas resumePrevRecord() belongs to the resume button of the replay
  // view.
  recognizer().playPrevRecord();
  finishListControl_->setHidden(true);
}

void VoiceRecognizeControlFinishMoreState::onGet(FinishListControl&) {
  recognizer().reGetData();
  finishListControl_->setHidden(true);
}

// ---- help ----

VoiceRecognizeControlHelpState::VoiceRecognizeControlHelpState(const kit::Rect& frame,
                                                               std::shared_ptr<VoiceRecognizer> engine,
                                                               kit::View* superView)
    : VoiceRecognizeControlBaseState(frame, std::move(engine), superView) {
  setTexts("语音搜索帮助", "", "");
  auto label = std::make_shared<kit::Label>(kit::Rect{60, 35, 200, 80});
  label->setText("1.请保持语速适中\n2.距离麦克风10cm左右\n3.请在相对安静环境下使用\n4.一次可以说几句话哦");
  // Matches the four lines in the text above; adding a tip means raising this count and checking
  // the label's height of 80.
  label->setNumberOfLines(4);
  label->setTextColor(kit::Color::white());
  label->setFont(kit::Font::system(13));
  label->setBackgroundColor(kit::Color::clear());
  label->setTextAlignment(kit::TextAlignment::Left);
  addSubview(label);
  // Starts an attempt straight from the help view, which doesn't hide itself here.
  buttonLeft_ = addButton(leftButtonRect(), "知道了", dialogImage("left_button"), dialogImage("left_button_pressed"),
                          {}, [this] { recognizer().start(); });
  buttonRight_ =
      addButton(rightButtonRect(), "详细", dialogImage("right_button"), dialogImage("right_button_pressed"), {}, [] {
        // Without a shared application object the press does nothing.
        if (auto* app = kit::Application::shared()) app->openUrl(speech::settings::helpPageUrl());
      });
}
