#include "HomeFixture.h"

#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ProgressHud.h"
#include "model/StringHelper.h"
#include "support/Spin.h"
#include "ui/PictureLoader.h"

namespace hometest {

void HomeTest::SetUp() {
  UiTest::SetUp();
  // Pictures decoded by an earlier test must not answer for this one's stand-in.
  PictureLoader::clearMemoryCache();
  standin_.emplace();
  setNetwork("wifi");
}

void HomeTest::TearDown() {
  closeHome();
  kit::ProgressHud::dismiss();
  UiTest::TearDown();
  standin_.reset();
  // The override outlives the fixture object, so a test that went offline must not leave the next
  // one offline.
  setNetwork("wifi");
}

void HomeTest::setNetwork(const std::string& kind) {
  kit::Settings::setOverride("network.kind", kind);
  kit::Reachability::shared().refresh();
}

MainViewController& HomeTest::showHome() {
  home_ = std::make_shared<MainViewController>();
  nav_ = std::make_shared<kit::NavigationController>(home_);
  window().setRootViewController(nav_);
  return *home_;
}

void HomeTest::closeHome() {
  window().setRootViewController(nullptr);
  nav_.reset();
  home_.reset();
  // Runs what is already queued now, rather than in a later test.
  kit::processEvents();
}

bool HomeTest::waitForRecipes(int count) {
  // The count must match exactly; with no home screen the wait cannot succeed.
  return testsupport::spinUntil([&] { return home_ && home_->numberShown() == count; });
}

std::vector<const standins::recipe::Recipe*> HomeTest::recommended() {
  std::vector<const standins::recipe::Recipe*> out;
  for (const auto& r : standin().service().data().recipes)
    if (r.recommended) out.push_back(&r);
  return out;
}

std::string HomeTest::wifiKey() { return md5(standin().url(MainViewController::kServicePath)); }
std::string HomeTest::wwanKey() { return md5(standin().url(MainViewController::kServicePath, true)); }

std::string HomeTest::replyWith(const std::vector<std::pair<std::string, std::string>>& recipes) {
  // The total equals the recipes given: two recipes give 2, so no further page is promised. Ids
  // and names go in unescaped and must hold no XML markup.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><result>0000</result><total>" +
                    std::to_string(recipes.size()) + "</total>";
  for (const auto& [id, name] : recipes) {
    xml += "<cookbook><user-id>u1</user-id><user-name>小厨</user-name><cb-id>" + id + "</cb-id><cb-name>" + name +
           "</cb-name><cb-brief>家常做法。</cb-brief><make-time>20分钟</make-time>"
           "<effect-list><effect>开胃</effect></effect-list></cookbook>";
  }
  return xml + "</xml>";
}

std::size_t HomeTest::homeRequests() {
  return standin().requests().withPathEnding("get_recommend_cookbook.php").size();
}

int HomeTest::alertsTitled(const std::string& title) {
  int count = 0;
  for (const auto& shown : kit::AlertView::shownLog())
    if (shown.title == title) ++count;
  return count;
}

void HomeTest::dismissAlerts() {
  for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);
}

}  // namespace hometest
