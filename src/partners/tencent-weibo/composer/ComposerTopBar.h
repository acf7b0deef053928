#pragma once
// The top bar both composers share: its background picture, the title in the middle, "Cancel" on the
// left and the send button on the right. The screen wires the buttons.

#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"

namespace tcwb {

struct ComposerTopBar {
  static constexpr double kHeight = 44;
  std::shared_ptr<kit::ImageView> bar;
  std::shared_ptr<kit::Button> cancel;
  std::shared_ptr<kit::Button> send;
};

// `titleKey` and `sendKey` are keys of the composer texts.
ComposerTopBar makeComposerTopBar(double width, const std::string& titleKey, const std::string& sendKey);

// A picture of the composers' artwork; an empty picture when it is missing.
kit::Image composerPicture(const char* name);

}  // namespace tcwb
