#pragma once
// The community's hosts for the microblog post ("host:port"), the recipe site that share texts link
// to and the send queue's bound (see kit/Settings.h for where values come from).

#include "kit/Settings.h"

namespace share::settings {

extern const kit::Setting vanuApiHost;    // "vanu.api_host": send_blog.php
extern const kit::Setting vanuBlogHost;   // "vanu.blog_host": weibo_post.php
extern const kit::Setting recipeSite;     // "share.recipe_site": recipe pages "/book/<id>.html", no trailing slash
extern const kit::Setting maxFailedJobs;  // "share.max_failed_jobs": failed jobs the send queue keeps
// "vanu.request_deadline_seconds": the longest a community request (post, log-in, sign-up, follow
// list) may take in all; its time-out counts silence, which a server sending just fast enough never leaves.
extern const kit::Setting vanuRequestDeadlineSeconds;
// "share.partner_answer_wait_seconds": how long a partner log-in out in the partner's app or the
// browser waits for its answer before it ends as unknown.
extern const kit::Setting partnerAnswerWaitSeconds;

}  // namespace share::settings
