#pragma once
// The photo library: the user picks one picture. The desktop has no camera and no library, so the
// picture comes from a source: by default a file chooser for picture files (offscreen: none is
// picked). Tests install a source of their own and answer when they like. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "kit/Image.h"
#include "kit/LifeGuard.h"

namespace kit {

class ImagePickerSource {
 public:
  virtual ~ImagePickerSource() = default;
  virtual bool isCameraAvailable() const { return false; }
  // Answers `done` once, on the main thread: the picture, or nothing when the user cancelled.
  virtual void pick(std::function<void(std::optional<Image>)> done) = 0;
};

namespace ImagePicker {

bool isCameraAvailable();
// The source every pick uses (nullptr: back to the file chooser).
void setSource(std::shared_ptr<ImagePickerSource> source);
// Asks for a picture; `done` is dropped once `owner` is gone.
void pickImage(const LifeGuard& owner, std::function<void(std::optional<Image>)> done);

}  // namespace ImagePicker
}  // namespace kit
