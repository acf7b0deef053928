// The stamp ROUtility puts on photos: the Renren web domain in the bottom right corner. Drawn
// with the kit's views, so it needs the GUI application (main thread).

#include <memory>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "partners/renren/ROUtility.h"

namespace ROUtility {

kit::Image getImageWithWatermark(const kit::Image& image) {
  const double w = image.width();
  const double h = image.height();
  auto canvas = std::make_shared<kit::ImageView>(image);
  canvas->setFrame(kit::Rect(0, 0, w, h));
  auto label = std::make_shared<kit::Label>(kit::Rect(10, h - 40, w - 20, 30));
  label->setText("renren.com");
  label->setTextAlignment(kit::TextAlignment::Right);
  label->setBackgroundColor(kit::Color::clear());
  canvas->addSubview(label);
  return canvas->renderImage();
}

}  // namespace ROUtility
