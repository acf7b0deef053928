/*
 * Tells tablets from other devices and paints the round close button from plain shapes.
 */
#include "partners/renren/ROGlobalStyle.h"

#include "kit/ui/Application.h"
#include "kit/ui/Painter.h"

bool ROGlobalStyle::isPad() { return kit::Device::isTablet(); }

ROCloseButton::ROCloseButton() = default;

std::shared_ptr<ROCloseButton> ROCloseButton::closeButtonForRODialog() {
  auto button = std::make_shared<ROCloseButton>();
  button->setFrame({0, 0, 30, 30});
  return button;
}

void ROCloseButton::draw(kit::Painter& p, const kit::Rect&) {
  p.setLineWidth(2);
  p.setStrokeColor(kit::Color::white());
  kit::Path ring;
  // The stroke spans radii 11.5 to 13.5 around (15, 15). The disc of radius 12 is filled
  // afterwards and covers its inner edge, so the cross must come last.
  ring.addEllipse({2.5, 2.5, 25, 25});
  p.strokePath(ring);
  p.setFillColor(kit::Color::black());
  p.fillEllipse({3, 3, 24, 24});
  p.setStrokeColor(kit::Color::white());
  p.drawLine({6, 6}, {24, 24});
  p.drawLine({6, 24}, {24, 6});
}
