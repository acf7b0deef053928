/*
 * Fills in the microblog's post form from the stored log-in and the caller's text, and returns the
 * request without starting it. The user id and the password digest are read at the time of the
 * call, so a log-in must already be stored.
 */
#include "share/send/VanuPost.h"

#include "kit/UserDefaults.h"
#include "net/VanuUtils.h"
#include "share/ShareSettings.h"
#include "share/ShareText.h"

namespace share {

std::shared_ptr<kit::HttpRequest> makeVanuPost(const std::string& text, const std::string& now) {
  const auto& defaults = kit::UserDefaults::standard();
  auto request = kit::HttpRequest::create("http://" + settings::vanuBlogHost.string() + kVanuPostPath);
  request->setDeadlineSeconds(settings::vanuRequestDeadlineSeconds.number());
  request->setPostValue("uid", defaults.stringForKey("vanu_uid"));
  request->setPostValue("pass", VanuUtils::passwordDigest());
  // The same `now` fills stime, ttime and cid, so two posts built with an equal time text carry
  // the same cid.
  request->setPostValue("stime", now);
  request->setPostValue("ttime", now);
  request->setPostValue("gps", "");
  request->setPostValue("ctype", "25");
  request->setPostValue("content", cutForVanu(text));
  request->setPostValue("cid", now);
  return request;
}

}  // namespace share
