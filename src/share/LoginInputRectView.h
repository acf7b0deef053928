#pragma once
// One bordered input row of a log-in form: a caption (or a log-in type button) on the left and a
// text field on the right. The row draws a white box edged with a 1-pt grey line.

#include <functional>
#include <memory>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/ui/View.h"

namespace kit {
class Label;
class TextField;
}  // namespace kit
class LoginTypeButton;

class LoginInputRectView : public kit::View {
 public:
  static constexpr int kDoneFieldTag = 5;

  explicit LoginInputRectView(const kit::Rect& frame);

  // Caption on the left, field on the right (return key Done for tag 5, else Next).
  void setupLabelAndTextfield(const std::string& caption, const std::string& placeholder, int textfieldTag);
  // The type button on the left; the field moves right. The placeholder is shown in the field.
  void setupTypeBtnWithTitle(const std::string& title, const kit::LifeGuard& target, std::function<void()> action,
                             const std::string& placeholder, int textfieldTag);

  kit::Label& label() { return *label_; }
  kit::TextField& textfield() { return *textfield_; }
  LoginTypeButton* typeBtn() { return typeBtn_.get(); }

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;

 private:
  std::shared_ptr<kit::Label> label_;
  std::shared_ptr<kit::TextField> textfield_;
  std::shared_ptr<LoginTypeButton> typeBtn_;
};
