#pragma once
// A transient notice of the QQ Connect client: a picture and a text on a dark rounded panel that
// fades in, stays and fades out; and DestRectView, the white frame of the head-picture crop area.
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class UINotifyView : public kit::View {
 public:
  static std::shared_ptr<UINotifyView> notifyViewWithImage(std::optional<kit::Image> image, std::string text);
  static kit::Rect defaultFrame() { return {0, 0, 280, 45}; }

  UINotifyView(std::optional<kit::Image> image, std::string text);

  // Fades in over `fade` seconds, stays `stay` seconds, fades out; then `completion` (once). The
  // caller adds the notice to its view and places it first. An interrupted fade ends the sequence.
  void presentWithDuration(double stay, double fade, kit::View* view, std::function<void()> completion = {});
  void fadeAfter(double delay, double fade, std::function<void()> completion = {});

  void setRoundness(double roundness);
  void setBorderColor(const kit::Color& color);
  void setText(std::string text);
  void setImage(std::optional<kit::Image> image);
  void setCurrentOpacity(double opacity);
  void ajustTextAndImagePosition();

  bool bordered() const { return bordered_; }
  void setBordered(bool bordered) { bordered_ = bordered; }
  double roundness() const { return roundness_; }
  const kit::Color& borderColor() const { return borderColor_; }
  double currentOpacity() const { return currentOpacity_; }
  bool isAnimating() const { return isAnimating_; }
  const std::string& text() const { return text_; }
  double destinationOpacity() const { return destinationOpacity_; }
  const std::optional<kit::Image>& image() const { return image_; }

  kit::View& backgroundView();
  kit::Label& textLabel();
  kit::ImageView& imageView();

 private:
  bool bordered_ = false;
  double roundness_ = 10;
  kit::Color borderColor_ = kit::Color::clear();
  double currentOpacity_ = 0;
  bool isAnimating_ = false;
  std::string text_;
  double destinationOpacity_ = 0.75;
  std::shared_ptr<kit::View> backgroundView_;
  std::shared_ptr<kit::Label> textLabel_;
  std::optional<kit::Image> image_;
  std::shared_ptr<kit::ImageView> imageView_;
};

class DestRectView : public kit::View {
 public:
  explicit DestRectView(const kit::Rect& frame = {}) : kit::View(frame) {}
  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
};
