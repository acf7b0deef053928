#pragma once
// The drawing and button base of the recognition dialog's views: image buttons, and text and
// pictures drawn in the colour set last. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Painter.h"
#include "kit/ui/View.h"

class ISRBaseView : public kit::View {
 public:
  explicit ISRBaseView(const kit::Rect& frame = {}) : kit::View(frame) {}

  // A custom button with the three pictures as its normal, pressed and disabled backgrounds (an
  // empty picture leaves that state without one), grey title when disabled, the title, the action
  // on touch-up-inside; added as a subview.
  std::shared_ptr<kit::Button> addButton(const kit::Rect& rect, const std::string& title, const kit::Image& normal,
                                         const kit::Image& pressed, const kit::Image& disabled,
                                         std::function<void()> action);

  // The colour text and fills use from now on (components 0-255, opaque).
  void setFillColor(kit::Painter& painter, double red, double green, double blue);
  void drawTextByString(kit::Painter& painter, const std::string& text, kit::Point at);
  void drawTextByString(kit::Painter& painter, const std::string& text, const kit::Rect& rect);
  void drawPicByImage(kit::Painter& painter, const kit::Image& image, kit::Point at);
  void drawPicByImage(kit::Painter& painter, const kit::Image& image, const kit::Rect& rect);

 protected:
  kit::Color fillColor_ = kit::Color::black();
};
