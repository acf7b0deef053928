#pragma once
// The tablet's panels (the settings panel, the share panels) hang from a strip along the top of the
// screen: the strip's height puts a panel of the given height a little above the middle in
// landscape. Their content sits in a navigation controller with rounded corners.

#include <memory>

#include "kit/ui/Popover.h"

// Shows `content` (its view gets the rounded corners) in a new popover of `size` hanging from the
// strip, in `from`'s coordinates; `from` must be in a window.
std::unique_ptr<kit::Popover> presentTopStripPopover(std::shared_ptr<kit::ViewController> content, kit::Size size,
                                                     kit::View& from, kit::Guarded<kit::PopoverDelegate> delegate = {});
