#include "share/ShareSettings.h"

namespace share::settings {

using kit::SettingType;

const kit::Setting vanuApiHost{"vanu.api_host", SettingType::String, "127.0.0.1:8780", false,
                               "community API host (send_blog.php)"};
const kit::Setting vanuBlogHost{"vanu.blog_host", SettingType::String, "127.0.0.1:8780", false,
                                "community microblog host (weibo_post.php)"};
const kit::Setting recipeSite{"share.recipe_site", SettingType::String, "https://www.lumora.example.com", false,
                              "recipe site that shares link to (/book/<id>.html)"};
const kit::Setting vanuRequestDeadlineSeconds{"vanu.request_deadline_seconds", SettingType::Double, "120", false,
                                              "the longest a community request may take in all, in seconds"};
const kit::Setting partnerAnswerWaitSeconds{
    "share.partner_answer_wait_seconds", SettingType::Integer, "300", false,
    "how long a partner log-in out in the partner's app or the browser waits for its answer, in seconds"};
const kit::Setting maxFailedJobs{"share.max_failed_jobs", SettingType::Integer, "20", false,
                                 "failed share jobs the send queue keeps for a resend"};

}  // namespace share::settings
