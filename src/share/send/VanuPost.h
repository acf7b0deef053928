#pragma once
// The community microblog's post form as both share roads send it: the signed-in user, the times
// and the text cut to the service's length. The caller adds the picture and the handlers.

#include <memory>
#include <string>

#include "kit/HttpRequest.h"

namespace share {

inline constexpr const char* kVanuPostPath = "/rireze/mtmpfile/MobileAPI/TinyBlog/weibo_post.php";

// `now` is the service's time text; it stamps the post and names it.
std::shared_ptr<kit::HttpRequest> makeVanuPost(const std::string& text, const std::string& now);

}  // namespace share
