#pragma once
// Shows a picture, fitted by its content mode, or cycles through a list of frames: only while it
// shows (in its window, neither it nor a view above it hidden) does its frame timer run.

#include <vector>

#include "kit/Image.h"
#include "kit/Timer.h"
#include "kit/ui/View.h"

namespace kit {

enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight
};

// Where a picture of `content` size lands in `bounds` for a content mode.
Rect contentRect(ContentMode mode, Size content, const Rect& bounds);

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = {});
  explicit ImageView(const Image& image);  // frame = the picture's size at (0, 0)
  ~ImageView() override;

  const Image& image() const { return image_; }
  void setImage(const Image& image);
  const Image& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(const Image& image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  ContentMode contentMode() const { return mode_; }
  void setContentMode(ContentMode m);

  // Frame animation: the frames, shown one after another over `seconds`, `repeats` times (0 = forever).
  void setAnimationImages(std::vector<Image> frames);
  const std::vector<Image>& animationImages() const { return frames_; }
  void setAnimationDuration(double seconds) { duration_ = seconds; }
  double animationDuration() const { return duration_; }
  void setAnimationRepeatCount(int repeats) { repeats_ = repeats; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The frame drawn now (for tests): -1 when not animating.
  int currentFrameIndex() const { return animating_ ? frameIndex_ : -1; }

  Size sizeThatFits(Size available) const override;
  void draw(Painter& painter, const Rect& dirty) override;
  bool drawingHidesBackground() const override;
  void describe(std::string& out) const override;

 protected:
  void didMoveToWindow() override;
  void visibilityChanged() override;

 private:
  // Runs the frame timer while animating and shown, stops it otherwise.
  void turnWhileShown();
  void advanceFrame();
  const Image& shownImage() const;

  Image image_;
  Image highlightedImage_;
  bool highlighted_ = false;
  ContentMode mode_ = ContentMode::ScaleToFill;
  std::vector<Image> frames_;
  double duration_ = 0;
  int repeats_ = 0;
  bool animating_ = false;
  int frameIndex_ = 0;
  int shownCycles_ = 0;
  Timer timer_;
};

}  // namespace kit
