/*
 * Creates recipe requests with their overall deadline already set, and reads the picture size
 * limit from the settings at each use rather than keeping a copy.
 */
#include "net/RecipeRequest.h"

#include "net/NetSettings.h"

namespace net {

std::shared_ptr<kit::HttpRequest> makeRecipeRequest(std::string url) {
  auto request = kit::HttpRequest::create(std::move(url));
  request->setDeadlineSeconds(settings::recipeRequestDeadlineSeconds.number());
  return request;
}

std::uint64_t maxPictureBytes() { return static_cast<std::uint64_t>(settings::maxPictureBytes.positiveInteger()); }

void boundAsPicture(kit::HttpRequest& request) { request.setMaxBodyBytes(maxPictureBytes()); }

}  // namespace net
