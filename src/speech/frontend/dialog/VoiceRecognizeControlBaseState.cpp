/*
 * Gives the dialog's state views their shared button places, texts, and showing and hiding. Texts
 * are only stored when set; draw() lays out whatever is stored at that moment and skips the empty
 * ones. show() and hide() change the hidden flag on the main thread, and a dismissal goes out
 * through finishAttempt() to the delegate.
 */
#include "speech/frontend/dialog/VoiceRecognizeControlBaseState.h"

#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Dump.h"
#include "kit/ui/Font.h"
#include "speech/frontend/support/LogManager.h"

namespace {
constexpr double w = VoiceRecognizeControlBaseState::kWidth;
constexpr double h = VoiceRecognizeControlBaseState::kHeight;
constexpr double kButtonY = 5 * h / 7 + 3;
}  // namespace

// The margin is 1.5 * 282 / 70, about 6.04, and the width about 134.96, so the button ends at x =
// 141, where the right one begins. The height keeps a 271 : 83 shape, about 41.3.
kit::Rect VoiceRecognizeControlBaseState::leftButtonRect() {
  const double width = w / 2 - 1.5 * w / 70;
  return {1.5 * w / 70, kButtonY, width, width * 83 / 271};
}

kit::Rect VoiceRecognizeControlBaseState::rightButtonRect() {
  const double width = w / 2 - 1.5 * w / 70 - 1;
  return {w / 2, kButtonY, width, width * 83 / 271};
}

// About 268.9 wide, so it ends near x = 274.96, the same right edge as rightButtonRect().
kit::Rect VoiceRecognizeControlBaseState::fullButtonRect() {
  const double width = w - 3 * w / 70 - 1;
  return {1.5 * w / 70, kButtonY, width, width * 83 / 540};
}

VoiceRecognizeControlBaseState::VoiceRecognizeControlBaseState(const kit::Rect& frame,
                                                               std::shared_ptr<VoiceRecognizer> engine,
                                                               kit::View* /*superView*/)
    : ISRBaseView(frame), voiceRecognizer_(std::move(engine)) {
  setBackgroundColor(kit::Color::clear());
  setHidden(true);
}

// Replaces all four texts together: a call with three arguments also clears the long message.
void VoiceRecognizeControlBaseState::setTexts(std::string title, std::string line1, std::string line2,
                                              std::string message) {
  title_ = std::move(title);
  message1_ = std::move(line1);
  message2_ = std::move(line2);
  message_ = std::move(message);
  setNeedsDisplay();
}

// A key absent from the map counts as empty text, so a map holding only STATE_TITLE also wipes
// lines set earlier.
void VoiceRecognizeControlBaseState::setDescription(const std::map<std::string, std::string>& description) {
  auto entry = [&](const char* key) {
    const auto found = description.find(key);
    return found == description.end() ? std::string() : found->second;
  };
  LogManager::showLog("setDescription:%s", entry("STATE_TITLE").c_str());
  setTexts(entry("STATE_TITLE"), entry("MESSAGE_LINE1"), entry("MESSAGE_LINE2"), entry("LONG_MESSAGE"));
}

void VoiceRecognizeControlBaseState::show() {
  // Posted on the calling thread and before the view is unhidden, even when the unhiding itself is
  // handed to the main thread.
  kit::NotificationCenter::defaultCenter().post(kViewMicBlogShowNotification, static_cast<kit::View*>(this));
  if (kit::isMainThread())
    setHidden(false);
  else
    kit::runOnMain(lifeGuard(), [this] { setHidden(false); });
}

void VoiceRecognizeControlBaseState::hide() {
  if (kit::isMainThread())
    setHidden(true);
  else
    kit::runOnMain(lifeGuard(), [this] { setHidden(true); });
}

void VoiceRecognizeControlBaseState::finishAttempt() {
  if (auto* d = delegate_.get()) d->onFinish(*this);
}

void VoiceRecognizeControlBaseState::draw(kit::Painter& painter, const kit::Rect& dirty) {
  ISRBaseView::draw(painter, dirty);
  setFillColor(painter, 255, 255, 255);
  if (!title_.empty()) {
    const kit::Font font = kit::Font::system(18);
    const kit::Size size = kit::measureText(title_, font);
    painter.drawText(title_, {(w - size.width) / 2, h / 20, size.width, size.height}, font, kit::TextAlignment::Center,
                     kit::LineBreakMode::WordWrap, 0);
  }
  const kit::Font small = kit::Font::system(13);
  // 35.25 + 45 + 5 = 85.25: the lines start 5 to the right of the 45-wide icon that the error
  // states place at w / 8.
  const double x = w / 8 + 45 + 5;
  double y = 2 * h / 7;
  // An empty line takes no height, so message2_ alone is drawn at y = 60, where message1_ would
  // have started.
  for (const std::string* line : {&message1_, &message2_}) {
    if (line->empty()) continue;
    const kit::Size size = kit::measureText(*line, small);
    painter.drawText(*line, {x, y, size.width, size.height}, small, kit::TextAlignment::Left,
                     kit::LineBreakMode::WordWrap, 0);
    y += size.height;
  }
  if (!message_.empty()) {
    const kit::Font font = kit::Font::system(16);
    const kit::Size size = kit::measureText(message_, font);
    painter.drawText(message_, {(w - size.width) / 2, h / 3, size.width, size.height}, font, kit::TextAlignment::Left,
                     kit::LineBreakMode::WordWrap, 0);
  }
}

void VoiceRecognizeControlBaseState::describe(std::string& out) const {
  if (!title_.empty()) kit::ui::dumpText(out, "title", title_);
  if (!message1_.empty()) kit::ui::dumpText(out, "line1", message1_);
  if (!message2_.empty()) kit::ui::dumpText(out, "line2", message2_);
  if (!message_.empty()) kit::ui::dumpText(out, "message", message_);
}
