/*
 * Builds a note that stays hidden until shown, then fades and hides itself again. Call
 * setNoteText() before showNoteView(), which displays whatever text was set last. The backdrop and
 * label fade; the picture goes when the whole view is hidden.
 */
#include "partners/tencent-weibo/composer/UINoteView.h"

#include "kit/ui/Font.h"

namespace {
// Used both to measure and to draw, so the label's frame fits its text.
const kit::Font kNoteFont = kit::Font::system(15);
constexpr double kTextWidth = 140;
constexpr double kTextTop = 105;
constexpr double kFadeSeconds = 3.0;
}  // namespace

UINoteView::UINoteView(const kit::Rect& frame) : kit::View(frame) {
  setBackgroundColor(kit::Color::clear());
  setHidden(true);
  // A view of its own, so its transparency does not dim the text.
  backdrop_ = std::make_shared<kit::View>(bounds());
  backdrop_->setBackgroundColor(kit::Color::black());
  backdrop_->setCornerRadius(3);
  addSubview(backdrop_);
  picture_ = std::make_shared<kit::ImageView>(kit::Rect{46, 30, 67, 56});
  if (auto image = kit::Image::named("netError.png")) picture_->setImage(*image);
  addSubview(picture_);
  label_ = std::make_shared<kit::Label>();
  label_->setFont(kNoteFont);
  label_->setTextColor(kit::Color::white());
  label_->setBackgroundColor(kit::Color::clear());
  label_->setNumberOfLines(0);
  label_->setClipsToBounds(true);
  addSubview(label_);
}

kit::Size UINoteView::setNoteText(const std::string& text) {
  if (text.empty()) return {};
  const kit::Size size = kit::measureText(text, kNoteFont, {kTextWidth, 0});
  label_->setText(text);
  // Centres the measured text: 100 pt wide in a 160 pt note starts at x = 30.
  label_->setFrame({(bounds().width() - size.width) / 2, kTextTop, size.width, size.height});
  return size;
}

void UINoteView::showNoteView() {
  setHidden(false);
  // Both alphas are restored first, because the previous fade left them at 0.
  backdrop_->setAlpha(0.6);
  label_->setAlpha(1.0);
  kit::View::animate(
      lifeGuard(), kFadeSeconds, 0, kit::AnimationCurve::EaseInOut,
      [this] {
        backdrop_->setAlpha(0);
        label_->setAlpha(0);
      },
      [this](bool) { hidenView(); });
}

void UINoteView::hidenView() { setHidden(true); }
