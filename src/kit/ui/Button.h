#pragma once
// A button with per-state titles, title colours, pictures and background pictures. Looks up a
// state's value the platform's way: the exact state, then highlighted or selected alone, then normal.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/Image.h"
#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit {

enum class ButtonType { Custom, RoundedRect };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };

class Button : public Control {
 public:
  explicit Button(const Rect& frame = {}, ButtonType type = ButtonType::Custom);

  void setTitle(const std::string& title, unsigned state = ControlState::Normal);
  std::string titleForState(unsigned state) const;
  void setTitleColor(const Color& c, unsigned state = ControlState::Normal);
  Color titleColorForState(unsigned state) const;
  void setTitleShadowColor(const Color& c, unsigned state = ControlState::Normal);
  void setImage(const Image& image, unsigned state = ControlState::Normal);
  Image imageForState(unsigned state) const;
  void setBackgroundImage(const Image& image, unsigned state = ControlState::Normal);
  Image backgroundImageForState(unsigned state) const;

  // What the button shows now.
  std::string currentTitle() const { return titleForState(state()); }
  Image currentImage() const { return imageForState(state()); }
  Image currentBackgroundImage() const { return backgroundImageForState(state()); }

  // The label that shows the title (set its font, alignment, shadow offset ...).
  Label& titleLabel() { return *titleLabel_; }
  ImageView& imageView() { return *imageView_; }
  void setContentEdgeInsets(const EdgeInsets& e);
  void setTitleEdgeInsets(const EdgeInsets& e);
  void setImageEdgeInsets(const EdgeInsets& e);
  void setContentHorizontalAlignment(ContentHorizontalAlignment a);
  // Whether the picture darkens while pressed (on by default).
  void setAdjustsImageWhenHighlighted(bool on);
  void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }
  ButtonType buttonType() const { return type_; }

  void layoutSubviews() override;
  Size sizeThatFits(Size available) const override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;
  bool dumpsSubview(const View* v) const override { return v != titleLabel_.get() && v != imageView_.get(); }

 protected:
  void stateChanged() override;

 private:
  template <class T>
  static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);
  void refresh();

  ButtonType type_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, Color> shadowColors_;
  std::map<unsigned, Image> images_;
  std::map<unsigned, Image> backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
  bool adjustsImage_ = true;
  bool showsTouch_ = false;
};

}  // namespace kit
