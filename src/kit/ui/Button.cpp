/*
 * Shows a title and a picture side by side, chosen by the control's current state from maps keyed
 * by state bits. The setters store a value and call refresh, which looks everything up again,
 * pushes title and picture into the two subviews, and asks for layout and drawing. layoutSubviews
 * then places those subviews as one run, while draw paints only what lies beneath them: the
 * rounded shape, the background picture and the touch glow.
 */
#include "kit/ui/Button.h"

#include "kit/ui/Dump.h"
#include "kit/ui/Pictures.h"

namespace kit {

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::boldSystem(15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  imageView_ = std::make_shared<ImageView>();
  imageView_->setContentMode(ContentMode::Center);
  addSubview(imageView_);
  addSubview(titleLabel_);
  // The rounded type paints itself white, so its normal title is dark blue; its pressed fill is
  // blue, which the white highlighted title suits. These go straight into the map, so the refresh
  // below is what first applies them.
  if (type == ButtonType::RoundedRect)
    titleColors_[ControlState::Normal] = Color::rgb(50, 79, 133);
  else
    titleColors_[ControlState::Normal] = Color::white();
  titleColors_[ControlState::Highlighted] = Color::white();
  refresh();
}

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
  // With values for Normal and Selected only, a state of Highlighted and Selected together finds
  // no exact entry and none for Highlighted, then takes the Selected one. An entry that is present
  // ends the search even if its value is empty, so an empty title set for a state shows no title
  // there instead of the normal one.
  auto exact = values.find(state);
  if (exact != values.end()) return exact->second;
  // Highlighted or disabled wins over selected, as on the platform; then normal.
  for (unsigned part : {ControlState::Highlighted, ControlState::Disabled, ControlState::Selected}) {
    if (!(state & part)) continue;
    auto it = values.find(part);
    if (it != values.end()) return it->second;
  }
  auto normal = values.find(ControlState::Normal);
  if (normal != values.end()) return normal->second;
  return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) {
  titles_[state] = title;
  refresh();
}

std::string Button::titleForState(unsigned state) const { return lookup(titles_, state).value_or(""); }

void Button::setTitleColor(const Color& c, unsigned state) {
  titleColors_[state] = c;
  refresh();
}

Color Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state).value_or(Color::white()); }

void Button::setTitleShadowColor(const Color& c, unsigned state) {
  shadowColors_[state] = c;
  refresh();
}

void Button::setImage(const Image& image, unsigned state) {
  images_[state] = image;
  refresh();
}

Image Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(Image{}); }

void Button::setBackgroundImage(const Image& image, unsigned state) {
  backgrounds_[state] = image;
  refresh();
}

Image Button::backgroundImageForState(unsigned state) const { return lookup(backgrounds_, state).value_or(Image{}); }

void Button::setContentEdgeInsets(const EdgeInsets& e) {
  contentInsets_ = e;
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& e) {
  titleInsets_ = e;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& e) {
  imageInsets_ = e;
  setNeedsLayout();
}

void Button::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
  hAlign_ = a;
  setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool on) { adjustsImage_ = on; }

// A state change alters no stored value, only which ones the lookups pick.
void Button::stateChanged() { refresh(); }

void Button::refresh() {
  const unsigned s = state();
  titleLabel_->setText(titleForState(s));
  titleLabel_->setTextColor(titleColorForState(s));
  if (auto shadow = lookup(shadowColors_, s)) titleLabel_->setShadowColor(*shadow);
  // Only the picture's alpha changes here, never the background's. A highlighted background alone
  // is enough to prevent the dimming, since the press already shows.
  imageView_->setImage(imageForState(s));
  // A picture with no picture of its own for the pressed state darkens while pressed.
  const bool dim = adjustsImage_ && (s & ControlState::Highlighted) && !images_.count(ControlState::Highlighted) &&
                   !backgrounds_.count(ControlState::Highlighted);
  imageView_->setAlpha(dim ? 0.6 : 1.0);
  // Being disabled without a picture for it overrides the pressed alpha; otherwise the value just
  // set stays.
  imageView_->setAlpha(!isEnabled() && !images_.count(ControlState::Disabled) ? 0.5 : imageView_->alpha());
  setNeedsLayout();
  setNeedsDisplay();
}

void Button::layoutSubviews() {
  const Rect content = insetRect(bounds(), contentInsets_);
  const Size imageSz = imageView_->image().isNull() ? Size{} : imageSize(imageView_->image());
  const std::string title = titleLabel_->text();
  Size titleSz = title.empty() ? Size{} : measureText(title, titleLabel_->font());
  // The picture keeps its full width and the title gets what remains, never less than zero. In a
  // content width of 100 without title insets, a picture 30 wide cuts a title of 90 to 70; a title
  // of 40 stays whole, and centring starts the run at (100 - 70) / 2 = 15.
  const double maxTitle = std::max(0.0, content.width() - imageSz.width - titleInsets_.left - titleInsets_.right);
  titleSz.width = std::min(titleSz.width, maxTitle);
  const double total = imageSz.width + titleSz.width;
  double x = content.x();
  switch (hAlign_) {
    case ContentHorizontalAlignment::Center:
      x = content.midX() - total / 2;
      break;
    case ContentHorizontalAlignment::Right:
      x = content.maxX() - total;
      break;
    // Left and Fill both start at the content's left edge; Fill stretches nothing.
    default:
      break;
  }
  const Rect imageRect{x, content.midY() - imageSz.height / 2, imageSz.width, imageSz.height};
  // The insets apply after the run is placed, so adjusting the picture's does not move the title,
  // nor the other way round.
  imageView_->setFrame(insetRect(imageRect, imageInsets_));
  const Rect titleRect{x + imageSz.width, content.midY() - titleSz.height / 2, titleSz.width, titleSz.height};
  titleLabel_->setFrame(insetRect(titleRect, titleInsets_));
  titleLabel_->setHidden(title.empty());
}

// Sized for the normal state whatever the current one, so pressing or disabling does not change
// the answer; the offered size is ignored. A picture of 20 by 20 beside a title of 50 by 18 needs
// 70 by 20, a background of 100 by 30 raises that to 100 by 30, and content insets of 5 on each
// side make it 110 by 40.
Size Button::sizeThatFits(Size) const {
  const Size imageSz = imageSize(imageForState(ControlState::Normal));
  const std::string title = titleForState(ControlState::Normal);
  const Size titleSz = title.empty() ? Size{} : measureText(title, titleLabel_->font());
  Size s{imageSz.width + titleSz.width, std::max(imageSz.height, titleSz.height)};
  const Image bg = backgroundImageForState(ControlState::Normal);
  if (!bg.isNull()) {
    const Size bs = imageSize(bg);
    s = {std::max(s.width, bs.width), std::max(s.height, bs.height)};
  }
  return {s.width + contentInsets_.left + contentInsets_.right, s.height + contentInsets_.top + contentInsets_.bottom};
}

void Button::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  if (type_ == ButtonType::RoundedRect) {
    Path p;
    p.addRoundedRect(b.insetBy(0.5, 0.5), 8);
    painter.setFillColor(isHighlighted() ? Color::rgb(22, 108, 225) : Color::white());
    painter.fillPath(p);
    painter.setStrokeColor(Color::grey(0.6));
    painter.strokePath(p);
  }
  const Image bg = currentBackgroundImage();
  if (!bg.isNull()) painter.drawImage(bg, b);
  if (showsTouch_ && isHighlighted()) {
    painter.setFillColor(Color::white().withAlpha(0.35));
    // The glow keeps its size of 40 points, centred, whatever the button's size.
    painter.fillEllipse({b.midX() - 20, b.midY() - 20, 40, 40});
  }
}

// The title and picture are written here because dumpsSubview leaves out the two subviews that
// hold them.
void Button::describe(std::string& out) const {
  const std::string title = currentTitle();
  if (!title.empty()) ui::dumpText(out, "title", title);
  ui::dumpPicture(out, "image", currentImage());
  ui::dumpPicture(out, "background", currentBackgroundImage());
  Control::describe(out);
}

}  // namespace kit
