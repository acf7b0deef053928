#include "share/ShareSettings.h"

namespace share::settings {

using kit::SettingType;

const kit::Setting vanuApiHost{"vanu.api_host", SettingType::String, "127.0.0.1:8780", false,
                               "community API host (send_blog.php)"};
const kit::Setting vanuBlogHost{"vanu.blog_host", SettingType::String, "127.0.0.1:8780", false,
                                "community microblog host (weibo_post.php)"};

}  // namespace share::settings
