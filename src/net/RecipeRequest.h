#pragma once
// A request to the recipe service. Its time-out counts silence (and a reply slower than the kit's
// slowest rate as silence), so a service that keeps a slow reply just fast enough would hold a
// screen's loading overlay for hours: every such request is also
// bounded in all by the setting "recipe.request_deadline_seconds", and ends then in the failure its
// screen already tells (ErrorCode::Timeout).

#include <cstdint>
#include <memory>
#include <string>

#include "kit/HttpRequest.h"

namespace net {

std::shared_ptr<kit::HttpRequest> makeRecipeRequest(std::string url);

// Bounds a recipe picture's reply by the setting "recipe.max_picture_bytes" (counted unpacked, in
// memory or in a download file): a reply larger than a picture can be is cut off and fails.
void boundAsPicture(kit::HttpRequest& request);
// The most a picture's bytes may be, read back from a download file or the disk cache.
std::uint64_t maxPictureBytes();

}  // namespace net
