/*
 * Keeps a table row's subviews and look in step with its state. The setters store a value, add or
 * remove subviews and ask for layout or drawing; layoutSubviews then derives the frames from that
 * state, and draw paints the selection colour, accessory mark and separator. Selection and
 * highlight share updateSelectionLook. In edit mode a tap on the round control toggles the delete
 * button, whose own tap goes to the table's commitDelete. table_ is not set here and may be null,
 * so code that needs it checks first.
 */
#include "kit/ui/TableViewCell.h"

#include "kit/ui/Button.h"
#include "kit/ui/Dump.h"
#include "kit/ui/TableView.h"

namespace kit {
namespace {
constexpr double kAccessoryWidth = 30;
constexpr double kEditingIndent = 32;
const Color kBlueSelection = Color::rgb(5, 140, 245);
const Color kGreySelection = Color::rgb(217, 217, 217);

// The round red minus of a row in edit mode.
class DeleteControl : public Button {
 public:
  DeleteControl() : Button({0, 0, 30, 30}) {}
  void draw(Painter& p, const Rect&) override {
    const Rect b = bounds();
    p.setFillColor(Color::rgb(226, 37, 35));
    // In the 30 by 30 control the centre is (15, 15): the disc spans 5 to 25 both ways, the bar 9
    // to 21 across and 13.5 to 16.5 down.
    p.fillEllipse({b.midX() - 10, b.midY() - 10, 20, 20});
    p.setFillColor(Color::white());
    p.fillRect({b.midX() - 6, b.midY() - 1.5, 12, 3});
  }
};
}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View({0, 0, 320, 44}), reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
  setBackgroundColor(Color::white());
  content_ = std::make_shared<View>(bounds());
  addSubview(content_);
}

// Font and colour apply only when the slot is still empty, so later calls return the same label
// with the caller's own settings untouched.
Label& TableViewCell::ensureLabel(std::shared_ptr<Label>& slot, const Font& font, const Color& colour) {
  if (!slot) {
    slot = std::make_shared<Label>();
    slot->setFont(font);
    slot->setTextColor(colour);
    slot->setHighlightedTextColor(Color::white());
    slot->setHighlighted(highlighted_ || selected_);
    content_->addSubview(slot);
    setNeedsLayout();
  }
  return *slot;
}

Label& TableViewCell::textLabel() { return ensureLabel(textLabel_, Font::boldSystem(20), Color::black()); }

Label& TableViewCell::detailTextLabel() {
  const bool value1 = style_ == TableViewCellStyle::Value1;
  return ensureLabel(detailTextLabel_, Font::system(value1 ? 17 : 14),
                     value1 ? Color::rgb(56, 84, 135) : Color::grey(0.5));
}

ImageView& TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    content_->addSubview(imageView_);
    setNeedsLayout();
  }
  return *imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessory a) {
  // The type decides both the width layoutSubviews leaves to the content and the mark draw paints,
  // so layout and drawing are both asked for.
  accessory_ = a;
  setNeedsLayout();
  setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(v);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (background_) background_->removeFromSuperview();
  background_ = std::move(v);
  // Index 0 puts it behind the content and behind the selected background, which
  // updateSelectionLook inserts just below the content.
  if (background_) insertSubview(background_, 0);
  setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
  if (selectedBackground_) selectedBackground_->removeFromSuperview();
  selectedBackground_ = std::move(v);
  updateSelectionLook();
}

void TableViewCell::setSelected(bool selected, bool) {
  if (selected_ == selected) return;
  selected_ = selected;
  updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  updateSelectionLook();
}

void TableViewCell::updateSelectionLook() {
  // With selection style None the cell still records its state, but neither labels nor background
  // show it.
  const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  if (textLabel_) textLabel_->setHighlighted(on);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(on);
  if (selectedBackground_) {
    // The superview check keeps a background that is already in place from being inserted again
    // when, say, a highlighted cell also becomes selected.
    if (on && selectedBackground_->superview() != this) {
      selectedBackground_->setFrame(bounds());
      insertSubviewBelow(selectedBackground_, content_.get());
    } else if (!on) {
      selectedBackground_->removeFromSuperview();
    }
  }
  setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool) {
  if (editing_ == editing) return;
  editing_ = editing;
  // Leaving edit mode also takes away an open delete button; this does nothing when none is shown.
  if (!editing) setDeleteConfirmation(false, {});
  if (editing && !editControl_) {
    auto control = std::make_shared<DeleteControl>();
    control->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this](Control&) {
      // With a delegate, a cell that the table finds no index path for ignores the tap. Without a
      // table or delegate the fixed title is used.
      if (table_ && table_->tableDelegate()) {
        if (auto ip = table_->indexPathForCell(*this))
          setDeleteConfirmation(!confirming_, table_->tableDelegate()->titleForDeleteConfirmation(*table_, *ip));
        return;
      }
      setDeleteConfirmation(!confirming_, "删除");
    });
    editControl_ = control;
  }
  if (editControl_) {
    if (editing)
      addSubview(editControl_);
    else
      editControl_->removeFromSuperview();
  }
  setNeedsLayout();
}

void TableViewCell::setDeleteConfirmation(bool shown, const std::string& title) {
  // A call that doesn't change the state stops here, so a button already shown keeps its title.
  // Each new showing builds a fresh button.
  if (shown == confirming_) return;
  confirming_ = shown;
  if (!shown) {
    if (deleteButton_) deleteButton_->removeFromSuperview();
    setNeedsLayout();
    return;
  }
  auto button = std::make_shared<Button>();
  button->setTitle(title);
  button->setTitleColor(Color::white());
  button->titleLabel().setFont(Font::boldSystem(14));
  button->setBackgroundColor(Color::rgb(204, 30, 30));
  button->setCornerRadius(5);
  button->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this](Control&) {
    if (!table_) return;
    // The row is looked up at the moment of the tap, because the cell may stand for another row
    // than when the button was made.
    if (auto ip = table_->indexPathForCell(*this)) table_->commitDelete(*ip);
  });
  deleteButton_ = button;
  addSubview(deleteButton_);
  setNeedsLayout();
}

// Clears only the passing state. Text, picture, accessory and edit mode stay as the last row left
// them, so whoever fills the cell must set them again.
void TableViewCell::prepareForReuse() {
  setSelected(false, false);
  setHighlighted(false, false);
  setDeleteConfirmation(false, {});
  setAlpha(1);
}

void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  const bool separator = table_ && table_->showsSeparators();
  // The bottom unit belongs to the separator: a 44 high cell gives its content 43.
  const double height = separator ? b.height() - 1 : b.height();
  const double indent = editing_ && editControl_ && editControl_->superview() == this ? kEditingIndent : 0;
  double right = b.width();
  if (accessoryView_) {
    const Size s = accessoryView_->frame().size;
    accessoryView_->setFrame({b.width() - 10 - s.width, (height - s.height) / 2, s.width, s.height});
    right = accessoryView_->frame().x();
  } else if (accessory_ != TableViewCellAccessory::None && !editing_) {
    // `right` is where the content ends. A 320 wide cell with a disclosure mark ends it at 290;
    // while editing, the type reserves nothing and it stays at 320.
    right = b.width() - kAccessoryWidth;
  }
  if (confirming_ && deleteButton_) {
    // The cast holds because setDeleteConfirmation stores a Button here. A title 30 wide gives
    // max(64, 50) = 64, so in a 320 wide cell the button starts at 246 and the content ends there.
    const double w = std::max(
        64.0, measureText(static_cast<Button&>(*deleteButton_).currentTitle(), Font::boldSystem(14)).width + 20);
    deleteButton_->setFrame({b.width() - 10 - w, (height - 30) / 2, w, 30});
    right = std::min(right, deleteButton_->frame().x());
  }
  // The control covers 1 to 31 across, which the 32 indent of the content leaves free.
  if (editControl_) editControl_->setFrame({1, (height - 30) / 2, 30, 30});
  if (background_) background_->setFrame(b);
  if (selectedBackground_) selectedBackground_->setFrame(b);
  content_->setFrame({indent, 0, right - indent, height});

  // The default labels and picture.
  const Rect c = content_->bounds();
  double x = 10;
  if (imageView_ && !imageView_->image().isNull()) {
    const Size s = imageSize(imageView_->image());
    imageView_->setFrame({x, (c.height() - s.height) / 2, s.width, s.height});
    x += s.width + 10;
  }
  // Content 290 wide with a 30 wide picture has x = 50 and leaves 290 - 50 - 10 = 230 for text.
  // The floor of zero guards against a negative width in a narrow cell.
  const double w = std::max(0.0, c.width() - x - 10);
  if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_ && textLabel_) {
    const double th = textLabel_->font().lineHeight(), dh = detailTextLabel_->font().lineHeight();
    // Both lines are centred as one block: heights of 24 and 17 in 43 start at 1, with the detail
    // directly below at 25.
    const double top = (c.height() - th - dh) / 2;
    textLabel_->setFrame({x, top, w, th});
    detailTextLabel_->setFrame({x, top + th, w, dh});
  } else if (style_ == TableViewCellStyle::Value1 && detailTextLabel_) {
    const Size ds = measureText(detailTextLabel_->text(), detailTextLabel_->font());
    // The detail takes its measured width first and the text gets the rest. With content 290 and
    // detail 60, the detail starts at 220 and the text runs from 10 to 210, a gap of 10.
    detailTextLabel_->setFrame({c.width() - 10 - ds.width, 0, ds.width, c.height()});
    if (textLabel_) textLabel_->setFrame({x, 0, std::max(0.0, c.width() - 20 - ds.width - x), c.height()});
  } else {
    if (textLabel_) textLabel_->setFrame({x, 0, w, c.height()});
    if (detailTextLabel_) detailTextLabel_->setFrame({x, 0, w, c.height()});
  }
}

void TableViewCell::draw(Painter& p, const Rect&) {
  const Rect b = bounds();
  const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  // A selected background view takes the place of the plain colour, so the two are not both used.
  if (on && !selectedBackground_) {
    p.setFillColor(selectionStyle_ == TableViewCellSelectionStyle::Grey ? kGreySelection : kBlueSelection);
    p.fillRect(b);
  }
  if (accessory_ == TableViewCellAccessory::DisclosureIndicator && !accessoryView_ && !editing_) {
    const double x = b.width() - 20, y = b.height() / 2;
    Path chevron;
    chevron.moveTo({x - 4, y - 5}).lineTo({x + 1, y}).lineTo({x - 4, y + 5});
    p.setStrokeColor(on ? Color::white() : Color::grey(0.5));
    p.setLineWidth(2.5);
    p.strokePath(chevron);
  } else if (accessory_ == TableViewCellAccessory::Checkmark && !accessoryView_) {
    const double x = b.width() - 25, y = b.height() / 2;
    Path tick;
    tick.moveTo({x - 5, y}).lineTo({x - 1, y + 5}).lineTo({x + 7, y - 6});
    p.setStrokeColor(Color::rgb(50, 79, 133));
    p.setLineWidth(2.5);
    p.strokePath(tick);
  }
  if (table_ && table_->showsSeparators()) {
    // Painted after the selection colour, which fills the whole bounds and would otherwise cover
    // the line.
    p.setFillColor(table_->separatorColor());
    p.fillRect({0, b.height() - 1, b.width(), 1});
  }
}

void TableViewCell::describe(std::string& out) const {
  if (selected_) out += " selected";
  if (accessory_ == TableViewCellAccessory::DisclosureIndicator) out += " disclosure";
  if (confirming_) out += " deleting";
}

}  // namespace kit
