#include "ui/LinkOpening.h"

#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"

namespace ui {

void openLinkOrSay(const std::string& url) {
  auto* app = kit::Application::shared();
  if (app && app->openUrl(url)) return;
  kit::AlertView::make(kLinkNotOpenedTitle, "这台电脑上没有能打开它的程序（如浏览器）：\n" + url, {}, "确定")->show();
}

}  // namespace ui
