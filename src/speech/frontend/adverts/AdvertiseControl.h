#pragma once
// The dialog's advert text panel: lines that slide in over one another from the top, one every few
// seconds, in the order they were added. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "kit/Timer.h"
#include "kit/ui/View.h"

class AdvertiseItem : public kit::View {
 public:
  explicit AdvertiseItem(const kit::Rect& frame) : kit::View(frame) {}
  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  std::string text_;
};

class AdvertiseControl : public kit::View {
 public:
  static constexpr double kDefaultShowSeconds = 3.0;
  static constexpr double kTransitionSeconds = 1.0;

  explicit AdvertiseControl(const kit::Rect& frame);

  void addAdvertiseItem(const std::string& text);
  void clearAdvertiseItem();
  void setEveryAdvertiseShowTime(double seconds) { everyAdvertiseShowSecond_ = seconds; }
  double everyAdvertiseShowTime() const { return everyAdvertiseShowSecond_; }
  // Shows the first line, brings in the next at once, then one per interval. A panel without
  // lines does not start.
  void start();
  void stop();
  bool isRunning() const { return timer_.isActive(); }
  void onTimer();
  void startAnimation();
  // The line in front (the last one brought in), or "" when none.
  std::string currentText() const;
  const std::vector<std::shared_ptr<AdvertiseItem>>& items() const { return itemsViewArray_; }

 private:
  std::vector<std::shared_ptr<AdvertiseItem>> itemsViewArray_;
  int index_ = 0;
  double everyAdvertiseShowSecond_ = kDefaultShowSeconds;
  kit::Timer timer_;
};
