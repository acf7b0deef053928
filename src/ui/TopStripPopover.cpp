#include "ui/TopStripPopover.h"

#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"

std::unique_ptr<kit::Popover> presentTopStripPopover(std::shared_ptr<kit::ViewController> content, kit::Size size,
                                                     kit::View& from, kit::Guarded<kit::PopoverDelegate> delegate) {
  content->view().setClipsToBounds(true);
  content->view().setCornerRadius(10);
  auto popover = std::make_unique<kit::Popover>(std::move(content));
  popover->setDelegate(delegate);
  popover->setPopoverContentSize(size);
  const kit::Rect frame = kit::Application::currentFrame();
  // For the settings panel in landscape, a strip 42.5 points high.
  const kit::Rect strip{0, 0, frame.width(), (frame.height() - size.height) / 4 - 7};
  popover->presentPopoverFromRect(strip, from, kit::PopoverArrowDirection::Any, true);
  return popover;
}
