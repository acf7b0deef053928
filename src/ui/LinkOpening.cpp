#include "ui/LinkOpening.h"

#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"

namespace ui {

namespace {
void sayNotOpened(const std::string& url) {
  kit::AlertView::make(kLinkNotOpenedTitle, "这台电脑上没有能打开它的程序（如浏览器）：\n" + url, {}, "确定")->show();
}
}  // namespace

void openLinkOrSay(const std::string& url) {
  auto* app = kit::Application::shared();
  if (app && app->openUrl(url, [url] { sayNotOpened(url); })) return;
  sayNotOpened(url);
}

}  // namespace ui
