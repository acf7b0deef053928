#pragma once
// The community's hosts for the microblog post ("host:port"; see kit/Settings.h for where values
// come from).

#include "kit/Settings.h"

namespace share::settings {

extern const kit::Setting vanuApiHost;   // "vanu.api_host": send_blog.php
extern const kit::Setting vanuBlogHost;  // "vanu.blog_host": weibo_post.php

}  // namespace share::settings
