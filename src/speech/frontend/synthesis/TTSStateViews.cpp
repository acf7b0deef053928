/*
 * Draws the synthesis dialog's states and turns their buttons into calls on the shared
 * synthesizer. BaseStateView holds the texts, the drawing and the common controls; the derived
 * views mostly choose texts and add controls in their constructors. The views start hidden and are
 * switched by show and hide from outside, except that the finish view hides itself on cancel.
 * Positions derive from the fixed 282 by 210 size, while text is placed by the view's actual
 * bounds.
 */
#include "speech/frontend/synthesis/TTSStateViews.h"

#include <algorithm>

#include "kit/ui/Dump.h"
#include "kit/ui/Font.h"
#include "speech/frontend/dialog/DialogArtwork.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechErrors.h"

namespace {

constexpr double w = BaseStateView::kWidth;
constexpr double h = BaseStateView::kHeight;
// 5 * 210 / 7 + 3 puts the top edge of the button row at 153.
constexpr double kButtonY = 5 * h / 7 + 3;

// About 268.9 wide from x 6.04, with the height following from the 540 to 83 proportion: roughly
// 41.3.
kit::Rect fullButtonRect() {
  const double width = w - 3 * w / 70 - 1;
  return {1.5 * w / 70, kButtonY, width, width * 83 / 540};
}
// Runs from about 6.04 to exactly 141, where the right button begins. The pair together spans the
// same width as the full button, so a change to one margin has to be made in all three functions.
kit::Rect leftButtonRect() {
  const double width = w / 2 - 1.5 * w / 70;
  return {1.5 * w / 70, kButtonY, width, width * 83 / 271};
}
kit::Rect rightButtonRect() {
  const double width = w / 2 - 1.5 * w / 70 - 1;
  return {w / 2, kButtonY, width, width * 83 / 271};
}
const kit::Rect kRoundButton{206, 47, 40, 40};
const kit::Rect kProgressBar{40, 60, 160, 12};

// Cuts off the fraction instead of rounding, so 99.9 stays 99 and 100 means the end was really
// reached. Values outside the range are held at 0 or 100.
int wholePercent(float percent) { return std::clamp(static_cast<int>(percent), 0, 100); }

}  // namespace

// ---- progress bar ----

ProgressControl::ProgressControl(const kit::Rect& frame)
    : kit::View(frame),
      backgroundImage_(dialogImage("bar_empty")),
      bufferImage_(dialogImage("bar_buffered")),
      playImage_(dialogImage("bar_played")) {
  setBackgroundColor(kit::Color::clear());
}

void ProgressControl::setBuffer(float percent) {
  bufferProgress_ = wholePercent(percent);
  setNeedsDisplay();
}

void ProgressControl::setPlay(float percent) {
  playProgress_ = wholePercent(percent);
  setNeedsDisplay();
}

void ProgressControl::draw(kit::Painter& painter, const kit::Rect& dirty) {
  kit::View::draw(painter, dirty);
  const kit::Size size = bounds().size;
  painter.drawImage(backgroundImage_, {0, 0, size.width, size.height});
  // Each layer is the left part of its picture, as wide as its share of the bar.
  auto layer = [&](const kit::Image& image, int percent) {
    if (percent <= 0 || image.isNull()) return;
    // At least one pixel column is kept: 1 percent of a 50 pixel wide picture would otherwise
    // round down to an empty cut.
    const int cut = std::max(1, image.width() * percent / 100);
    painter.drawImage(image.cropped(0, 0, cut, image.height()).withScale(image.scale()),
                      {0, 0, size.width * percent / 100, size.height});
  };
  // The played part is drawn second so that it lies on top of the buffered part.
  layer(bufferImage_, bufferProgress_);
  layer(playImage_, playProgress_);
}

void ProgressControl::describe(std::string& out) const {
  kit::ui::dumpText(out, "buffer", std::to_string(bufferProgress_));
  kit::ui::dumpText(out, "play", std::to_string(playProgress_));
}

// ---- state view base ----

BaseStateView::BaseStateView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer)
    : TTSBaseView(frame), voiceSynthesizer_(std::move(synthesizer)) {
  setBackgroundColor(kit::Color::clear());
  setHidden(true);
}

// Replaces all four texts at once; those left out become empty, so nothing of an earlier state
// stays on screen.
void BaseStateView::setTexts(std::string title, std::string message1, std::string message2, std::string message) {
  szTitle_ = std::move(title);
  szMessage1_ = std::move(message1);
  szMessage2_ = std::move(message2);
  szMessage_ = std::move(message);
  setNeedsDisplay();
}

void BaseStateView::addSpinner() {
  auto spinner = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::White);
  // 30 wide from x 126, which centres it on the 282 wide view, with its top at 60.
  spinner->setFrame({w / 2 - 15, h / 3 - 10, 30, 30});
  spinner->startAnimating();
  addSubview(spinner);
}

std::shared_ptr<kit::Button> BaseStateView::addCancelButton(std::function<void()> action) {
  return addButton(fullButtonRect(), "取消", dialogImage("wide_button"), dialogImage("wide_button_pressed"), {},
                   std::move(action));
}

void BaseStateView::draw(kit::Painter& painter, const kit::Rect& dirty) {
  TTSBaseView::draw(painter, dirty);
  setFillColor(painter, 255, 255, 255);
  const double width = bounds().size.width, height = bounds().size.height;
  // Draws one string and returns its measured size, or a zero size for an empty one. x is ignored
  // when the text is centred.
  auto text = [&](const std::string& s, double size, double x, double y, bool centred) {
    if (s.empty()) return kit::Size{};
    const kit::Font font = kit::Font::system(size);
    const kit::Size measured = kit::measureText(s, font);
    painter.drawText(s, {centred ? (width - measured.width) / 2 : x, y, measured.width, measured.height}, font,
                     kit::TextAlignment::Left, kit::LineBreakMode::WordWrap, 0);
    return measured;
  };
  text(szTitle_, 18, 0, height / 20, true);
  const kit::Size line1 = text(szMessage1_, 13, width / 8 + 50, height * 2 / 7, false);
  // Placed below the first line by that line's measured height; with an empty first line it moves
  // up into its place.
  text(szMessage2_, 13, width / 8 + 50, height * 2 / 7 + line1.height, false);
  // Measured beforehand because its bottom edge is what is fixed, at a third of the height: 70 in
  // a view 210 high. Taller text grows upwards.
  if (!szMessage_.empty()) {
    const kit::Size size = kit::measureText(szMessage_, kit::Font::system(16));
    text(szMessage_, 16, 0, height / 3 - size.height, true);
  }
}

void BaseStateView::describe(std::string& out) const {
  if (!szTitle_.empty()) kit::ui::dumpText(out, "title", szTitle_);
  if (!szMessage1_.empty()) kit::ui::dumpText(out, "line1", szMessage1_);
  if (!szMessage2_.empty()) kit::ui::dumpText(out, "line2", szMessage2_);
  if (!szMessage_.empty()) kit::ui::dumpText(out, "message", szMessage_);
}

// ---- the five states ----

SynthesizingStateView::SynthesizingStateView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer)
    : BaseStateView(frame, std::move(synthesizer)) {
  setTexts("正在获取音频");
  addSpinner();
  // The explicit this is needed: the constructor's parameter has the same name as the accessor and
  // has already been moved from.
  addCancelButton([this] { this->synthesizer().cancel(); });
}

// Has no button, so nothing can be pressed here while the cancel is under way.
CancelStateView::CancelStateView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer)
    : BaseStateView(frame, std::move(synthesizer)) {
  setTexts("正在取消");
  addSpinner();
}

AudioPlayStataView::AudioPlayStataView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer)
    : BaseStateView(frame, std::move(synthesizer)) {
  setTexts("音频播放");
  buttonCancel_ = addCancelButton([this] {
    LogManager::showLog("[AudioPlayStataView in] cancel");
    this->synthesizer().cancel();
    LogManager::showLog("[AudioPlayStataView out] cancel");
  });
  buttonPause_ =
      addButton(kRoundButton, "", dialogImage("pause_button"), {}, {}, [this] { this->synthesizer().pause(); });
  progressControl_ = std::make_shared<ProgressControl>(kProgressBar);
  addSubview(progressControl_);
}

AudioPauseStataView::AudioPauseStataView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer)
    : BaseStateView(frame, std::move(synthesizer)) {
  setTexts("音频播放");
  buttonCancel_ = addCancelButton([this] { this->synthesizer().cancel(); });
  buttonResume_ = addButton(kRoundButton, "", dialogImage("resume_button"), {}, {}, [this] { onResume(); });
  progressControl_ = std::make_shared<ProgressControl>(kProgressBar);
  addSubview(progressControl_);
}

// Keeps its own whole-number copy next to the bar's; the play value decides what the resume button
// does.
void AudioPauseStataView::setBuffer(float percent) {
  bufferProgress_ = wholePercent(percent);
  progressControl_->setBuffer(percent);
}

void AudioPauseStataView::setPlay(float percent) {
  playProgress_ = wholePercent(percent);
  progressControl_->setPlay(percent);
}

// Relies on wholePercent cutting off fractions: at 99.9 the stored value is 99 and playback
// resumes, and only a full 100 starts it over.
void AudioPauseStataView::onResume() {
  // Played to the end: the button plays the utterance again from the start.
  if (playProgress_ == 100)
    synthesizer().rePlay();
  else
    synthesizer().resume();
}

FinishStateView::FinishStateView(const kit::Rect& frame, std::shared_ptr<VoiceSynthesizer> synthesizer)
    : BaseStateView(frame, std::move(synthesizer)) {
  setTexts("没有获取到音频", "抱歉,没有获取到合成音频,");
  // Starts at x 35.25 and is 45 wide, ending at 80.25, just left of the message lines, which begin
  // at 85.25 in a view 282 wide.
  auto icon = std::make_shared<kit::ImageView>(kit::Rect{w / 8, 2 * h / 7, 45, 60});
  icon->setImage(dialogImage("finish_icon"));
  addSubview(icon);
  buttonAgain_ = addButton(leftButtonRect(), "重新合成", dialogImage("left_button"), dialogImage("left_button_pressed"),
                           {}, [this] { this->synthesizer().start(); });
  buttonCancel_ = addButton(rightButtonRect(), "取消", dialogImage("right_button"), dialogImage("right_button_pressed"),
                            {}, [this] {
                              // The view is hidden before the delegate hears of it, so a show
                              // called from the callback is not undone. Without a delegate, hiding
                              // is all that happens.
                              hide();
                              if (auto* d = delegate_.get()) d->onFinish(*this);
                            });
}

// Overwrites the constructor's no-audio texts: code 101 gives the error title, a line ending in
// 101 and a line with that code's description.
void FinishStateView::setInfo(int code) {
  setTexts("出错", "错误码:" + std::to_string(code), "错误原因:" + speech_error_description(code));
}
