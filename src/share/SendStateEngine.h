#pragma once
// Posts one entry to the community microblog for a caller that names itself with a client id, and
// tells its delegate the outcome under that id: the "send_blog.php" service on the community's API
// host (setting "vanu.api_host") or "weibo_post.php" with a place name and a resource id on its
// microblog host ("vanu.blog_host"). One request at a time: a new post cancels the running one,
// which then reports nothing. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "kit/HttpRequest.h"
#include "kit/LifeGuard.h"
#include "kit/ui/Guarded.h"

class SendStateDelegate {
 public:
  virtual ~SendStateDelegate() = default;
  virtual void sendStateOK(const std::string& /*clientId*/, const std::string& /*blogId*/) {}
  virtual void sendStateFail(const std::string& /*clientId*/) {}
};

class SendStateEngine {
 public:
  static constexpr const char* kSendBlogPath = "/rireze/mtmpfile/MobileAPI/TinyBlog/send_blog.php";
  static constexpr const char* kWeiboPostPath = "/rireze/mtmpfile/MobileAPI/TinyBlog/weibo_post.php";

  // What both services send. `imageData` (JPEG bytes) goes as the part "picture" when not empty.
  struct Post {
    std::string uid, cid, content, type;
    std::optional<std::string> imageData;
    std::string sendTime, tagTime, location, topic, event;
  };

  SendStateEngine(std::string clientId, kit::Guarded<SendStateDelegate> delegate);
  ~SendStateEngine();

  void send(const Post& post);
  // `locationTitle` is sent only together with a position.
  void weiboPost(const Post& post, const std::string& resid, const std::string& locationTitle = {});
  // Stops the running request; no callback follows.
  void cancel();

  const std::string& clientId() const { return clientId_; }
  kit::Guarded<SendStateDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<SendStateDelegate> d) { delegate_ = d; }
  const kit::HttpRequest* request() const { return request_.get(); }
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  std::shared_ptr<kit::HttpRequest> buildRequest(const std::string& url, const Post& post);
  void addPicture(kit::HttpRequest& request, const Post& post);
  void startRequest();
  void requestFinished(kit::HttpRequest& request);
  void requestFailed(kit::HttpRequest& request);

  std::string clientId_;
  kit::Guarded<SendStateDelegate> delegate_;
  std::shared_ptr<kit::HttpRequest> request_;
  kit::LifeGuard guard_;
};
