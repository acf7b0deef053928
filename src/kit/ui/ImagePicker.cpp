/*
 * Passes camera queries and picture requests on to one shared source, which stays empty until a
 * call first needs it or a caller installs one.
 */
#include "kit/ui/ImagePicker.h"

#include <utility>

namespace kit {
// The file chooser (src/kit/qt/ui/FileChooser.cpp).
std::shared_ptr<ImagePickerSource> makeFileChooserSource();

namespace ImagePicker {
namespace {
std::shared_ptr<ImagePickerSource>& installed() {
  static std::shared_ptr<ImagePickerSource> source;
  return source;
}

ImagePickerSource& current() {
  if (!installed()) installed() = makeFileChooserSource();
  return *installed();
}
}  // namespace

bool isCameraAvailable() { return current().isCameraAvailable(); }

void setSource(std::shared_ptr<ImagePickerSource> source) { installed() = std::move(source); }

void pickImage(const LifeGuard& owner, std::function<void(std::optional<Image>)> done) {
  // The token is tested when the answer arrives, since the owner can go while the pick is still
  // open.
  current().pick([token = owner.token(), done = std::move(done)](std::optional<Image> image) {
    if (token.alive()) done(std::move(image));
  });
}

}  // namespace ImagePicker
}  // namespace kit
