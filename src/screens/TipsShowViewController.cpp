#include "screens/TipsShowViewController.h"

#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

TipsShowViewController::TipsShowViewController(std::string nibName)
    : FullScreenPageViewController(std::move(nibName)) {}

void TipsShowViewController::showTips(const std::string& tips) {
  kit::ScrollView& scroller = scrollView();
  const double width = view().bounds().width() - 40;
  const kit::Font font = kit::Font::system(17);
  const double height = kit::measureText(tips, font, {width, 0}, kit::LineBreakMode::WordWrap).height;
  auto label = std::make_shared<kit::Label>(kit::Rect{20, 64, width, height});
  label->setText(tips);
  label->setFont(font);
  label->setTextColor(kit::Color::grey(133 / 255.0));
  label->setNumberOfLines(0);
  label->setTextAlignment(kit::TextAlignment::Left);
  scroller.addSubview(label);
  addBar("小贴士");
  scroller.setContentSize({view().bounds().width(), height + 40 + kBarHeight});
}

void TipsShowViewController::goBack() {
  if (auto* app = kit::Application::shared()) app->setStatusBarHidden(true, true);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(true, true);
  nav->popViewController(true);
}
