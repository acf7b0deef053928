/*
 * Keeps the button titles in one list and gives each title's place in it as the answer, so the
 * delegate, onClick and the Button views all speak of the same index. Showing builds the buttons
 * afresh and hands the sheet to a registry shared by the whole process; dismissing calls the
 * listeners and takes it out again. Layout works out the panel's rectangle, which drawing and the
 * test for a tap beside the panel then read. A sheet has to be owned by a shared_ptr, as
 * dismissing takes one to itself.
 */
#include "kit/ui/ActionSheet.h"

#include <algorithm>

#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Dump.h"
#include "kit/ui/ChoiceRegistry.h"

namespace kit {
namespace {
constexpr double kSheetButtonHeight = 44;
constexpr double kGap = 8;
constexpr double kSheetMargin = 20;
// On a tablet the sheet is a panel of this width in the middle of the screen.
constexpr double kTabletWidth = 320;

ui::ChoiceRegistry<ActionSheet, ActionSheet::Record>& sheetRegistry() {
  static auto* r =
      new ui::ChoiceRegistry<ActionSheet, ActionSheet::Record>();  // process lifetime, like the overlay window
  return *r;
}
}  // namespace

ActionSheet::ActionSheet(std::string title, Guarded<ActionSheetDelegate> delegate, std::string cancel,
                         std::string destructive, std::vector<std::string> others)
    : title_(std::move(title)), delegate_(delegate) {
  // A role with an empty title gets no button and keeps its index of -1. With "Delete", two others
  // and "Cancel" the indexes are destructive 0, first other 1 and cancel 3; without "Delete" they
  // are -1, 0 and 2.
  if (!destructive.empty()) {
    destructiveIndex_ = 0;
    buttons_.push_back(std::move(destructive));
  }
  // Read before the others are appended, while the list's size is still the place the first of
  // them will take.
  if (!others.empty()) firstOther_ = static_cast<int>(buttons_.size());
  for (auto& o : others) buttons_.push_back(std::move(o));
  if (!cancel.empty()) {
    cancelIndex_ = static_cast<int>(buttons_.size());
    buttons_.push_back(std::move(cancel));
  }
  setBackgroundColor(Color::black().withAlpha(0.4));
}

ActionSheet::~ActionSheet() = default;

std::shared_ptr<ActionSheet> ActionSheet::make(std::string title, Guarded<ActionSheetDelegate> delegate,
                                               std::string cancel, std::string destructive,
                                               std::vector<std::string> others) {
  return std::make_shared<ActionSheet>(std::move(title), delegate, std::move(cancel), std::move(destructive),
                                       std::move(others));
}

std::string ActionSheet::buttonTitle(int index) const {
  return index >= 0 && index < numberOfButtons() ? buttons_[static_cast<std::size_t>(index)] : std::string();
}

void ActionSheet::showInView(View*) { present(); }
void ActionSheet::showFromBarButtonItem(BarButtonItem*, bool) { present(); }
void ActionSheet::showFromToolbar(View*) { present(); }

void ActionSheet::present() {
  if (visible_) return;
  visible_ = true;
  // A tablet's sheet is a panel that a tap beside it cancels: it shows no cancel button.
  compact_ = Device::isTablet();
  // Loops over a copy, since removing a view changes the list that subviews() gives. A sheet shown
  // a second time thus starts without its earlier buttons.
  for (auto& v : std::vector(subviews())) v->removeFromSuperview();
  for (int i = 0; i < numberOfButtons(); ++i) {
    // Skips only the view: the title stays in buttons_, so the other buttons keep their indexes
    // and the record below still lists the cancel.
    if (compact_ && i == cancelIndex_) continue;
    auto b = std::make_shared<Button>();
    b->setTitle(buttonTitle(i));
    b->titleLabel().setFont(Font::boldSystem(19));
    const bool destructive = i == destructiveIndex_, cancel = i == cancelIndex_;
    b->setBackgroundColor(destructive ? Color::rgb(196, 36, 36) : cancel ? Color::rgb(40, 40, 40) : Color::white());
    b->setTitleColor(destructive || cancel ? Color::white() : Color::black());
    b->setCornerRadius(8);
    // The tag is the index plus one; layoutSubviews knows the cancel button by it, whatever
    // buttons were skipped.
    b->setTag(i + 1);
    b->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this, i](Control&) { dismissWithClickedButtonIndex(i); });
    addSubview(b);
  }
  setNeedsLayout();
  sheetRegistry().present(*this, {title_, buttons_, tag()});
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
  if (!visible_) return;
  // Holds the sheet until the last call below is done, even if a listener or the registry lets go
  // of it.
  auto keep = shared_from_this();
  if (auto* d = delegate_.get()) d->actionSheetClickedButton(*this, index);
  if (onClick) onClick(*this, index);
  if (auto* d = delegate_.get()) d->actionSheetWillDismiss(*this, index);
  // Click and will-dismiss come while the sheet still counts as visible. Did-dismiss comes after
  // the flag and the registry are cleared, so its handler can show this same sheet again without
  // being turned away by present().
  visible_ = false;
  sheetRegistry().remove(*this);
  if (auto* d = delegate_.get()) d->actionSheetDidDismiss(*this, index);
}

void ActionSheet::queueAnswer(int buttonIndex) { sheetRegistry().answers.push_back(buttonIndex); }
void ActionSheet::clearAnswers() { sheetRegistry().answers.clear(); }
const std::vector<ActionSheet::Record>& ActionSheet::shownLog() { return sheetRegistry().log; }
void ActionSheet::clearShownLog() { sheetRegistry().log.clear(); }
std::vector<ActionSheet*> ActionSheet::visibleSheets() { return sheetRegistry().visible(); }

// Only a touch that began on the sheet itself counts, not one on a button. Without a cancel title
// the listeners get -1.
void ActionSheet::touchesEnded(const Touch& t) {
  // Beside a tablet's panel: the cancel the panel does not show.
  if (compact_ && t.view == this && !panel_.contains(t.locationIn(this))) dismissWithClickedButtonIndex(cancelIndex_);
}

void ActionSheet::layoutSubviews() {
  const Rect b = bounds();
  const double panelWidth = compact_ ? std::min(kTabletWidth, b.width()) : b.width();
  const double width = panelWidth - 2 * kSheetMargin;
  const double titleHeight = title_.empty() ? 0 : measureText(title_, Font::system(13), {width, 0}).height + 2 * kGap;
  // Each button takes 44 + 8 = 52, so three without a title make 3 * 52 + 16 = 172. The extra 16
  // is the gap above the first button and the one set before the cancel button; where no cancel
  // shows, that second gap is left at the bottom.
  const double height = titleHeight + static_cast<double>(subviews().size()) * (kSheetButtonHeight + kGap) + kGap * 2;
  panel_ = compact_ ? Rect{b.midX() - panelWidth / 2, b.midY() - height / 2, panelWidth, height}
                    : Rect{0, b.maxY() - height, b.width(), height};
  double y = panel_.y() + kGap + titleHeight;
  for (auto& v : subviews()) {
    // The second test keeps a missing cancel, whose -1 + 1 is 0, from matching a view tagged 0.
    if (v->tag() == cancelIndex_ + 1 && cancelIndex_ >= 0) y += kGap;  // the cancel button stands apart
    v->setFrame({panel_.x() + kSheetMargin, y, width, kSheetButtonHeight});
    y += kSheetButtonHeight + kGap;
  }
}

void ActionSheet::draw(Painter& p, const Rect&) {
  p.setFillColor(Color::rgb(30, 40, 60, 0.92));
  if (compact_)
    p.fillPath(Path().addRoundedRect(panel_, 10));
  else
    p.fillRect(panel_);
  if (!title_.empty()) {
    const double width = panel_.width() - 2 * kSheetMargin;
    // Measured with the same font and width as in layoutSubviews, which left room for exactly this
    // height plus 16. Change both together or the title runs into the buttons.
    const double h = measureText(title_, Font::system(13), {width, 0}).height;
    p.setFillColor(Color::white());
    p.drawText(title_, {panel_.x() + kSheetMargin, panel_.y() + kGap * 1.5, width, h}, Font::system(13),
               TextAlignment::Center, LineBreakMode::WordWrap, 0);
  }
}

void ActionSheet::describe(std::string& out) const {
  if (!title_.empty()) ui::dumpText(out, "title", title_);
}

}  // namespace kit
