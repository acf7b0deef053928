/*
 * Shows a box with a title, a message and buttons in the middle of a dimmed view, and reports the
 * chosen button by its place in the title list. Showing builds the Button views and hands the
 * alert to a registry for the whole process; dismissing calls the listeners around its removal
 * from there. Measuring, layout and drawing each walk the same margins, fonts and gaps, so a
 * change to one has to be made in the others. An alert has to be owned by a shared_ptr, as
 * dismissing takes one to itself.
 */
#include "kit/ui/AlertView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Dump.h"
#include "kit/ui/ChoiceRegistry.h"

namespace kit {
namespace {
constexpr double kBoxWidth = 284;
constexpr double kAlertButtonHeight = 43;
constexpr double kAlertMargin = 12;

ui::ChoiceRegistry<AlertView, AlertView::Record>& alertRegistry() {
  static auto* r = [] {
    // Process lifetime, like the overlay window.
    auto* registry = new ui::ChoiceRegistry<AlertView, AlertView::Record>();
    // A lone OK chooses nothing: only an alert with a choice holds presses as it appears.
    registry->offersChoice = [](const AlertView& alert) { return alert.numberOfButtons() > 1; };
    return registry;
  }();
  return *r;
}
}  // namespace

AlertView::AlertView(std::string title, std::string message, Guarded<AlertViewDelegate> delegate, std::string cancel,
                     std::vector<std::string> others)
    : title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
  // The cancel button goes in first, so when there is one its index is 0 and the others start at
  // 1.
  if (!cancel.empty()) {
    buttons_.push_back(std::move(cancel));
    cancelIndex_ = 0;
  }
  for (auto& o : others) buttons_.push_back(std::move(o));
  setBackgroundColor(Color::black().withAlpha(0.4));
}

AlertView::~AlertView() = default;

std::shared_ptr<AlertView> AlertView::make(std::string title, std::string message, Guarded<AlertViewDelegate> delegate,
                                           std::string cancel, std::vector<std::string> others) {
  return std::make_shared<AlertView>(std::move(title), std::move(message), delegate, std::move(cancel),
                                     std::move(others));
}

int AlertView::firstOtherButtonIndex() const {
  // The place after the cancel button counts only if a button is there: an alert with just a
  // cancel gives first = 1 against a count of 1, and so -1.
  const int first = cancelIndex_ == 0 ? 1 : 0;
  return first < numberOfButtons() ? first : -1;
}

std::string AlertView::buttonTitle(int index) const {
  return index >= 0 && index < numberOfButtons() ? buttons_[static_cast<std::size_t>(index)] : std::string();
}

int AlertView::addButton(std::string title) {
  buttons_.push_back(std::move(title));
  // The index the listeners will get for this button: added to an alert that has one button, it is
  // 1.
  return numberOfButtons() - 1;
}

void AlertView::show() {
  if (visible_) return;
  visible_ = true;
  // Buttons are made at each showing, so those added with addButton since the alert was made are
  // included. It comes before present, which thus gets an alert with its buttons in place.
  buildButtons();
  alertRegistry().present(*this, {title_, message_, buttons_, tag()});
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
  if (!visible_) return;
  // Keeps the alert alive through the calls below, should a listener or the registry drop the last
  // other owner.
  auto keep = shared_from_this();
  if (auto* d = delegate_.get()) d->alertViewClickedButton(*this, index);
  if (onClick) onClick(*this, index);
  if (auto* d = delegate_.get()) d->alertViewWillDismiss(*this, index);
  // Listeners up to here still see a visible alert. By did-dismiss it is neither visible nor
  // registered, so that handler may call show() on it again.
  visible_ = false;
  alertRegistry().remove(*this);
  if (auto* d = delegate_.get()) d->alertViewDidDismiss(*this, index);
}

void AlertView::queueAnswer(int buttonIndex) { alertRegistry().answers.push_back(buttonIndex); }
void AlertView::clearAnswers() { alertRegistry().answers.clear(); }
const std::vector<AlertView::Record>& AlertView::shownLog() { return alertRegistry().log; }
void AlertView::clearShownLog() { alertRegistry().log.clear(); }
std::vector<AlertView*> AlertView::visibleAlerts() { return alertRegistry().visible(); }

double AlertView::boxHeight() const {
  const double textWidth = kBoxWidth - 2 * kAlertMargin;
  double h = kAlertMargin;
  if (!title_.empty()) h += measureText(title_, Font::boldSystem(17), {textWidth, 0}).height + 6;
  if (!message_.empty()) h += measureText(message_, Font::system(16), {textWidth, 0}).height + 6;
  // Exactly two buttons share one row; any other number is stacked, one to a row. Without texts,
  // two buttons give 12 + 12 + 51 = 75, and three give 12 + 12 + 153 = 177.
  const int rows = numberOfButtons() == 2 ? 1 : numberOfButtons();
  return h + kAlertMargin + rows * (kAlertButtonHeight + 8);
}

void AlertView::buildButtons() {
  // A copy is walked because each removal alters the view's own list.
  for (auto& v : std::vector(subviews())) v->removeFromSuperview();
  for (int i = 0; i < numberOfButtons(); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(buttonTitle(i));
    b->titleLabel().setFont(i == cancelIndex_ ? Font::boldSystem(17) : Font::system(17));
    b->setBackgroundColor(Color::white().withAlpha(i == cancelIndex_ ? 0.12 : 0.25));
    b->setCornerRadius(5);
    b->setBorderWidth(1);
    b->setBorderColor(Color::black().withAlpha(0.4));
    b->setTag(i + 1);
    b->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this, i](Control&) { dismissWithClickedButtonIndex(i); });
    addSubview(b);
  }
  setNeedsLayout();
}

void AlertView::layoutSubviews() {
  const Rect b = bounds();
  const double h = boxHeight();
  box_ = {b.midX() - kBoxWidth / 2, b.midY() - h / 2, kBoxWidth, h};
  // Counts up from the bottom margin; the last + 8 takes back the gap that follows the lowest row.
  // One row starts 12 + 51 - 8 = 55 above the box's bottom edge, and its 43 of height end at the
  // margin of 12.
  const double top =
      box_.maxY() - kAlertMargin - (numberOfButtons() == 2 ? 1 : numberOfButtons()) * (kAlertButtonHeight + 8) + 8;
  const double inner = kBoxWidth - 2 * kAlertMargin;
  // Subviews come in the order buildButtons added them, so i is also the button's index.
  int i = 0;
  for (auto& v : subviews()) {
    if (numberOfButtons() == 2) {
      // Two buttons side by side, cancel on the left.
      const double w = (inner - 8) / 2;
      // Each is (260 - 8) / 2 = 126 wide. The second starts 12 + 134 = 146 from the box's left
      // edge and ends at 272, which leaves the right margin of 12.
      v->setFrame({box_.x() + kAlertMargin + i * (w + 8), top, w, kAlertButtonHeight});
    } else {
      v->setFrame({box_.x() + kAlertMargin, top + i * (kAlertButtonHeight + 8), inner, kAlertButtonHeight});
    }
    ++i;
  }
}

View* AlertView::hitTest(Point p) {
  // A wait notice has nothing to press: the touch goes to the screen under it.
  if (isWaitNotice()) return nullptr;
  return View::hitTest(p);
}

void AlertView::draw(Painter& p, const Rect&) {
  Path box;
  box.addRoundedRect(box_, 10);
  // Opaque: the buttons' light wash and the text would otherwise mix with the text of the page behind.
  p.setFillColor(Color::rgb(4, 23, 71));
  p.fillPath(box);
  p.setStrokeColor(Color::white().withAlpha(0.8));
  p.setLineWidth(2);
  p.strokePath(box);
  const double textWidth = kBoxWidth - 2 * kAlertMargin;
  // Follows the same steps as boxHeight: margin, title and 6, then message. With no title the
  // message moves up to the margin.
  double y = box_.y() + kAlertMargin;
  p.setFillColor(Color::white());
  if (!title_.empty()) {
    const double h = measureText(title_, Font::boldSystem(17), {textWidth, 0}).height;
    p.drawText(title_, {box_.x() + kAlertMargin, y, textWidth, h}, Font::boldSystem(17), TextAlignment::Center,
               LineBreakMode::WordWrap, 0);
    y += h + 6;
  }
  if (!message_.empty()) {
    const double h = measureText(message_, Font::system(16), {textWidth, 0}).height;
    p.drawText(message_, {box_.x() + kAlertMargin, y, textWidth, h}, Font::system(16), TextAlignment::Center,
               LineBreakMode::WordWrap, 0);
  }
}

void AlertView::describe(std::string& out) const {
  // The title is passed on even when it is empty, the message only when there is one.
  ui::dumpText(out, "title", title_);
  if (!message_.empty()) ui::dumpText(out, "message", message_);
}

}  // namespace kit
