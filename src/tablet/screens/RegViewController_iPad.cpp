#include "tablet/screens/RegViewController_iPad.h"

#include <regex>

#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pictures.h"
#include "net/Reporting.h"

namespace {

constexpr double kWidth = 540, kHeight = 550, kTableHeight = 506;

std::string withoutOuterSpaces(const std::string& text) {
  constexpr const char* kSpaces = " \t\r\n";
  const auto first = text.find_first_not_of(kSpaces);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

}  // namespace

RegViewController_iPad::RegViewController_iPad(std::string nibName) : RegViewController(std::move(nibName)) {
  Reporting::sharedInstance().pushEvent(kShownEvent, "");
  setTitle("注册");
}

void RegViewController_iPad::loadView() {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, kWidth, kHeight});
  root->setBackgroundColor(kit::Color::grey(250.0 / 255));
  setView(root);
  Reporting::sharedInstance().pushEvent(kShownEvent, "");
}

void RegViewController_iPad::viewDidLoad() {
  RegViewController::viewDidLoad();
  table_->setFrame({0, 0, kWidth, kTableHeight});
  table_->setAutoresizingMask(kit::Autoresizing::None);
  table_->setSeparatorStyleNone(true);
  table_->setSeparatorColor(kit::Color::clear());
}

bool RegViewController_iPad::checkWholeEmail(const std::string& text) {
  static const std::regex pattern(R"(([a-zA-Z0-9%_.+\-]+)@([a-zA-Z0-9.\-]+?\.[a-zA-Z]{2,6}))");
  return std::regex_match(withoutOuterSpaces(text), pattern);
}

void RegViewController_iPad::buildForm() {
  auto header = std::make_shared<kit::View>(kit::Rect{0, 0, kWidth, kTableHeight});
  header->setBackgroundColor(kit::Color::clear());
  email_ = addField(*header, 50, "inputbg_up.jpg", "请输入你的Email地址", kEmailTag, kit::KeyboardType::EmailAddress,
                    kit::ReturnKeyType::Next);
  nickName_ = addField(*header, 100, "inputbg_mid.jpg", "输入昵称，让大家方便认识你", kNickNameTag,
                       kit::KeyboardType::Default, kit::ReturnKeyType::Next);
  passWord_ = addField(*header, 150, "inputbg_down.jpg", "6-32个数字、字符或半角标点符号", kPassWordTag,
                       kit::KeyboardType::Default, kit::ReturnKeyType::Done);
  // A password is never shown as typed.
  passWord_->setSecureTextEntry(true);

  auto submitButton = std::make_shared<kit::Button>(kit::Rect{125, 230, 290, 60});
  submitButton->setBackgroundImage(kit::imageNamed("loginbtnbg.png"));
  submitButton->setBackgroundImage(kit::imageNamed("loginbtnbg_over.png"), kit::ControlState::Highlighted);
  submitButton->setTitleColor(kit::Color::white());
  submitButton->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { submit(); });
  auto caption = std::make_shared<kit::Label>(kit::Rect{0, 0, 290, 47});
  caption->setText("注册");
  caption->setFont(kit::Font::system(17));
  caption->setTextAlignment(kit::TextAlignment::Center);
  caption->setTextColor(kit::Color::white());
  caption->setBackgroundColor(kit::Color::clear());
  submitButton->addSubview(caption);
  header->addSubview(submitButton);
  table_->setTableHeaderView(header);
}

std::shared_ptr<kit::TextField> RegViewController_iPad::addField(kit::View& header, double y, const char* background,
                                                                 const std::string& placeholder, int tag,
                                                                 kit::KeyboardType keyboard,
                                                                 kit::ReturnKeyType returnKey) {
  return addFormField(header, background, {70, y, 400, 50}, {8, 0, 384, 50}, placeholder, tag, keyboard, returnKey);
}
