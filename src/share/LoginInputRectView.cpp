/*
 * Builds a form row 300 points wide whose parts are created in the constructor but become visible
 * only through one of the two setup methods. Both setups pass the text field through styleField
 * and then set what differs, such as font size and return key. Until a setup has run, the row
 * shows only the box that draw paints.
 */
#include "share/LoginInputRectView.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Painter.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/TextField.h"
#include "share/LoginTypeButton.h"

namespace {
const kit::Color kEdgeGrey = kit::Color::grey(200.0 / 255.0);

void styleField(kit::TextField& field, double fontSize, int tag) {
  field.setEnabled(true);
  field.setBorderStyle(kit::TextBorderStyle::None);
  field.setTextColor(kit::Color::black());
  field.setFont(kit::Font::system(fontSize));
  field.setBackgroundColor(kit::Color::clear());
  // The kit's fields never capitalise or correct and always centre their text vertically.
  field.setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
  field.setTag(tag);
}
}  // namespace

LoginInputRectView::LoginInputRectView(const kit::Rect& frame) : View(frame) {
  label_ = std::make_shared<kit::Label>(kit::Rect(0, 0, 65, 38));
  // Label and field share the width: 65 + 235 = 300.
  textfield_ = std::make_shared<kit::TextField>(kit::Rect(65, 0, 235, 38));
  // The type button is made now and shown only by setupTypeBtnWithTitle.
  typeBtn_ = std::make_shared<LoginTypeButton>(kit::Rect(0, 0, 110, 38), lifeGuard(), [] {});
}

void LoginInputRectView::setupLabelAndTextfield(const std::string& caption, const std::string& placeholder,
                                                int textfieldTag) {
  label_->setText(caption);
  label_->setBackgroundColor(kit::Color::clear());
  label_->setTextColor(kit::Color::grey(2.0 / 3.0));
  label_->setTextAlignment(kit::TextAlignment::Right);
  label_->setFont(kit::Font::system(14));
  addSubview(label_);

  styleField(*textfield_, 14, textfieldTag);
  textfield_->setKeyboardType(kit::KeyboardType::EmailAddress);
  // Tag 5 marks the field that ends the form, so its key reads Done; a field with tag 4 gets Next.
  textfield_->setReturnKeyType(textfieldTag == kDoneFieldTag ? kit::ReturnKeyType::Done : kit::ReturnKeyType::Next);
  textfield_->setPlaceholder(placeholder);
  addSubview(textfield_);
}

// Replaces the button made in the constructor, so a pointer taken from typeBtn() earlier must not
// be used after this call.
void LoginInputRectView::setupTypeBtnWithTitle(const std::string& title, const kit::LifeGuard& target,
                                               std::function<void()> action, const std::string& placeholder,
                                               int textfieldTag) {
  typeBtn_ = std::make_shared<LoginTypeButton>(kit::Rect(0, 0, 110, 38), target, std::move(action));
  // Makes room for the 110-point button: the field starts at 120 and still ends at 300.
  textfield_->setFrame(kit::Rect(120, 0, 180, 38));
  addSubview(typeBtn_);
  addSubview(textfield_);
  auto pointer = std::make_shared<kit::ImageView>(kit::imageNamed("sanjiao.png"));
  pointer->setFrame(kit::Rect(93, 18, 10, 6));
  // Added after the button so that the picture lies over its right end, from x 93 to 103.
  addSubview(pointer);
  typeBtn_->setTitle(title);
  styleField(*textfield_, 15, textfieldTag);
  // The tag does not choose the return key here: even tag 5 gets Next.
  textfield_->setReturnKeyType(kit::ReturnKeyType::Next);
  textfield_->setPlaceholder(placeholder);
}

// Paints the whole box whatever part is dirty, the fill first so that it does not cover the edge.
void LoginInputRectView::draw(kit::Painter& painter, const kit::Rect&) {
  const kit::Rect box = bounds();
  painter.setFillColor(kit::Color::white());
  painter.fillRect(box);
  // Left, bottom and right edges, then the closing top edge: one path.
  kit::Path path;
  path.moveTo({box.minX(), box.minY()});
  path.lineTo({box.minX(), box.maxY()});
  path.lineTo({box.maxX(), box.maxY()});
  path.lineTo({box.maxX(), box.minY()});
  path.close();
  painter.setStrokeColor(kEdgeGrey);
  painter.setLineWidth(1);
  painter.strokePath(path);
}
