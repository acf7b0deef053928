#pragma once
// Tests of the share roads against every stand-in they post to: the community (recipe stand-in),
// Sina Weibo, Tencent Weibo and QQ Connect, each user logged in, the share accounts bound, and the
// app's Sina Weibo client handed to the share layer. Counts of posts per network and the alerts
// shown read what the roads did.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/UiFixture.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "support/QQConnectStandin.h"
#include "support/RecipeStandin.h"
#include "support/SinaStandin.h"
#include "support/TencentStandin.h"

namespace sharetest {

std::string repeat(const std::string& piece, std::size_t times);

class ShareNetworksTest : public uitest::UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void logInToSina();
  void logInToTencent();
  void logInToVanu();
  // Signed out as an unbinding leaves it: no log-in, the community's account not bound.
  static void logOutOfVanu();
  void logInToQZone();
  static bool qzoneSessionStored();
  static bool tencentTokenStored();
  static std::unique_ptr<TCWBEngine> makeEngine();

  static std::size_t posts(standins::RequestLog& log, const std::string& suffix);
  std::size_t vanuPosts() { return posts(recipe_->requests(), "weibo_post.php"); }
  std::size_t sinaPosts() {
    return posts(sina_->requests(), "statuses/update.json") + posts(sina_->requests(), "statuses/upload.json");
  }
  std::size_t qzonePosts() { return posts(qq_->requests(), "share/add_share"); }
  std::size_t tencentPosts() {
    return posts(tencent_->requests(), "t/add") + posts(tencent_->requests(), "t/add_pic") +
           posts(tencent_->requests(), "t/add_pic_url");
  }
  // "title|message" of each alert shown.
  static std::vector<std::string> alertMessages();

  std::optional<testsupport::RecipeStandin> recipe_;
  std::optional<testsupport::SinaStandin> sina_;
  std::optional<testsupport::TencentStandin> tencent_;
  std::optional<testsupport::QQConnectStandin> qq_;
  std::unique_ptr<SinaWeibo> sinaClient_;
};

}  // namespace sharetest
