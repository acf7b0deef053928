#pragma once
// A request to the recipe service. Its time-out counts silence only, so a service that trickles a
// byte now and then would hold a screen's loading overlay for hours: every such request is also
// bounded in all by the setting "recipe.request_deadline_seconds", and ends then in the failure its
// screen already tells (ErrorCode::Timeout).

#include <memory>
#include <string>

#include "kit/HttpRequest.h"

namespace net {

std::shared_ptr<kit::HttpRequest> makeRecipeRequest(std::string url);

}  // namespace net
