#pragma once
// The Renren colours of the client's own views, and a drawn round close button.

#include "kit/ui/Button.h"
#include "kit/ui/Geometry.h"

namespace ROGlobalStyle {

inline kit::Color renrenBlueColor() { return {0, 94 / 255.0, 172 / 255.0, 1}; }
inline kit::Color renrenPageColor() { return {243 / 255.0, 250 / 255.0, 1, 1}; }
inline kit::Color borderGrayColor() { return {0.3, 0.3, 0.3, 0.8}; }
inline kit::Color borderBlackColor() { return {0.3, 0.3, 0.3, 1}; }
inline kit::Color borderBlueColor() { return {0.2302, 0.3502, 0.6, 1}; }
bool isPad();

}  // namespace ROGlobalStyle

// A 30 x 30 round close button: a white ring, a black disc and a white cross.
class ROCloseButton : public kit::Button {
 public:
  ROCloseButton();
  static std::shared_ptr<ROCloseButton> closeButtonForRODialog();
  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
};
