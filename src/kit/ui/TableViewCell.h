#pragma once
// One row of a table: a content view with the default text, detail text and picture, an accessory,
// selection and highlight, a background, and the editing look (delete control and button).

#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Grey };

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }

  // Subviews go into the content view; it shifts right while the table edits.
  View& contentView() { return *content_; }
  // Made on first use, as on the platform.
  Label& textLabel();
  Label& detailTextLabel();
  ImageView& imageView();
  bool hasTextLabel() const { return textLabel_ != nullptr; }

  TableViewCellAccessory accessoryType() const { return accessory_; }
  void setAccessoryType(TableViewCellAccessory a);
  void setAccessoryView(std::shared_ptr<View> v);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
  void setBackgroundView(std::shared_ptr<View> v);
  void setSelectedBackgroundView(std::shared_ptr<View> v);
  View* backgroundView() const { return background_.get(); }
  View* selectedBackgroundView() const { return selectedBackground_.get(); }

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated);
  // The delete button shown by a swipe or by the editing control.
  bool showsDeleteConfirmation() const { return confirming_; }

  // Called before the table hands the cell out again.
  virtual void prepareForReuse();
  // How often the table has handed the cell out again: a reused cell is another row where the last
  // one was, which a burst of clicks must not take for the row it aimed at (kit/ui/ClickBurst.h).
  unsigned long reuses() const { return reuses_; }

  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;
  bool dumpsSubview(const View* v) const override { return v != editControl_.get(); }
  bool flattensSubviewInDump(const View* v) const override { return v == content_.get(); }

 private:
  friend class TableView;
  void setDeleteConfirmation(bool shown, const std::string& title);
  void updateSelectionLook();
  Label& ensureLabel(std::shared_ptr<Label>& slot, const Font& font, const Color& colour);

  std::string reuseIdentifier_;
  TableViewCellStyle style_;
  std::shared_ptr<View> content_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<View> background_;
  std::shared_ptr<View> selectedBackground_;
  std::shared_ptr<View> editControl_;
  std::shared_ptr<View> deleteButton_;
  TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  bool confirming_ = false;
  TableView* table_ = nullptr;
  unsigned long reuses_ = 0;
};

}  // namespace kit
