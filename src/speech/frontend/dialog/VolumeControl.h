#pragma once
// The recording state's level meter: a microphone and five arcs; exactly one of the six level
// pictures is shown. Main thread.
#include <array>
#include <memory>

#include "kit/ui/ImageView.h"

class VolumeControl : public kit::View {
 public:
  explicit VolumeControl(const kit::Rect& frame);

  // A level in percent; shown as one of the level pictures (level 2 is never reached).
  void setVolume(int percent);
  int volume() const { return volume_; }
  static int levelForPercent(int percent);
  void refresh();

 private:
  std::array<std::shared_ptr<kit::ImageView>, 6> displayImage_;
  int volume_ = 0;
};
