#include "kit/ui/UiFixture.h"

#include <cstdlib>
#include <filesystem>

#include "kit/EventLoop.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Responder.h"

namespace uitest {

void UiTest::SetUp() {
  KitTest::SetUp();
  kit::View::setAnimationsInstant(true);
  kit::AlertView::clearAnswers();
  kit::AlertView::clearShownLog();
  kit::ActionSheet::clearAnswers();
  kit::ActionSheet::clearShownLog();
  kit::Application::shared()->setStatusBarHidden(false);
  window_ = std::make_shared<kit::Window>();
  window_->setBackgroundColor(kit::Color::white());
  window_->makeKeyAndVisible();
}

void UiTest::TearDown() {
  if (auto* r = kit::Responder::firstResponder()) r->resignFirstResponder();
  for (auto* a : kit::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0);
  for (auto* s : kit::ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex(s->cancelButtonIndex());
  kit::ProgressHud::dismiss();
  window_->setRootViewController(nullptr);
  window_.reset();
  kit::processEvents();
  KitTest::TearDown();
}

std::string UiTest::expectedPath(const std::string& relative) {
  const char* source = std::getenv("LUMORA_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/" + relative;
}

std::string UiTest::outputPath(const std::string& name) {
  const char* build = std::getenv("LUMORA_BUILD_DIR");
  const std::filesystem::path dir = std::filesystem::path(build ? build : ".") / "out" / "ui";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace uitest
