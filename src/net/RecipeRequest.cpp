#include "net/RecipeRequest.h"

#include "net/NetSettings.h"

namespace net {

std::shared_ptr<kit::HttpRequest> makeRecipeRequest(std::string url) {
  auto request = kit::HttpRequest::create(std::move(url));
  request->setDeadlineSeconds(settings::recipeRequestDeadlineSeconds.number());
  return request;
}

}  // namespace net
