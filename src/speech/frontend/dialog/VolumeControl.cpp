/*
 * Draws the level meter by stacking six pictures in one spot and showing one of them: a percentage
 * becomes a picture index, and refresh applies it.
 */
#include "speech/frontend/dialog/VolumeControl.h"

#include <string>

#include "speech/frontend/dialog/DialogArtwork.h"

VolumeControl::VolumeControl(const kit::Rect& frame) : kit::View(frame) {
  auto microphone = std::make_shared<kit::ImageView>(kit::Rect{0, 5, 25.5, 38.5});
  microphone->setImage(dialogImage("microphone"));
  addSubview(microphone);
  for (int level = 0; level < 6; ++level) {
    // The six pictures share one frame, so changing level needs no layout.
    auto image = std::make_shared<kit::ImageView>(kit::Rect{frame.size.width / 2, frame.size.height / 8, 47, 38});
    image->setImage(dialogImage("volume_level_" + std::to_string(level)));
    image->setTag(level);
    addSubview(image);
    displayImage_[static_cast<std::size_t>(level)] = image;
  }
  refresh();
}

int VolumeControl::levelForPercent(int v) {
  // The meter's steps as the dialog has always shown them: 20 to 39 already show the third arc.
  if (v <= 5) return 0;
  // For example 5 gives 0, 19 gives 1 and 20 gives 3; values above 100 stay at 5.
  if (v < 20) return 1;
  if (v < 40) return 3;
  if (v < 60) return 4;
  return 5;
}

void VolumeControl::setVolume(int percent) {
  volume_ = levelForPercent(percent);
  refresh();
}

void VolumeControl::refresh() {
  // Hiding all six first means the previous level need not be known.
  for (auto& image : displayImage_) image->setHidden(true);
  displayImage_[static_cast<std::size_t>(volume_)]->setHidden(false);
}
