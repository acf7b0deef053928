#include "tablet/screens/ListViewController_iPad.h"

#include <algorithm>

#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Pictures.h"
#include "tablet/screens/ExAlertView.h"
#include "ui/ExButton.h"
#include "ui/LeveyTabBarSupport.h"

namespace {

constexpr int kNameTag = ListViewController::kNameTag;
constexpr int kAmountTag = ListViewController::kAmountTag;
constexpr int kStrikeTag = ListViewController::kStrikeTag;
constexpr int kDashTag = ListViewController::kDashTag;
constexpr int kDeleteTag = ListViewController::kDeleteButtonTag;
constexpr int kBackgroundTag = ListViewController_iPad::kBackgroundTag;
constexpr const char* kIdKey = ListViewController::kIdKey;
constexpr const char* kIndexKey = ListViewController::kIndexKey;
const kit::Color kTickedText = kit::Color::grey(0.6);
const kit::Color kOpenText = kit::Color::grey(133.0 / 255);

std::shared_ptr<kit::Label> label(const kit::Rect& frame, double fontSize, kit::TextAlignment alignment, int tag) {
  auto view = std::make_shared<kit::Label>(frame);
  view->setFont(kit::Font::system(fontSize));
  view->setTextAlignment(alignment);
  view->setBackgroundColor(kit::Color::clear());
  view->setTag(tag);
  return view;
}

std::shared_ptr<kit::ImageView> picture(const char* name, const kit::Rect& frame, int tag = 0) {
  auto view = std::make_shared<kit::ImageView>(kit::imageNamed(name));
  view->setFrame(frame);
  view->setTag(tag);
  return view;
}

template <class T>
T& part(kit::View& parent, int tag) {
  return dynamic_cast<T&>(*parent.viewWithTag(tag));
}

std::shared_ptr<kit::TableViewCell> plainCell(const char* identifier) {
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, identifier);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(kit::Color::clear());
  cell->contentView().setBackgroundColor(kit::Color::clear());
  return cell;
}

double applicationFrameHeight() {
  auto* app = kit::Application::shared();
  return app ? app->applicationFrame().height() : kit::Screen::bounds().height();
}

// The row a button stands for, from its `info`.
const kit::IndexPath* indexPathOf(kit::Control& sender) {
  auto* button = dynamic_cast<ExButton*>(&sender);
  return button ? exInfoValue<kit::IndexPath>(button->info(), kIndexKey) : nullptr;
}

}  // namespace

ListViewController_iPad::ListViewController_iPad(std::string nibName) : ListViewController(std::move(nibName)) {}

void ListViewController_iPad::loadView() {
  ListViewController::loadView();
  tableView().setFrame(view().bounds());
  tableView().setAutoresizingMask(kit::Autoresizing::FlexibleSize);
}

void ListViewController_iPad::viewWillAppear(bool animated) {
  ListViewController::viewWillAppear(animated);
  tabletShellHidesTabBar(false, true);
}

bool ListViewController_iPad::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  return kit::Device::isTablet() ? kit::isLandscape(o) : o == kit::Orientation::Portrait;
}

unsigned ListViewController_iPad::supportedInterfaceOrientations() {
  return kit::Device::isTablet() ? kit::OrientationMask::Landscape : kit::OrientationMask::Portrait;
}

// ---- rows -------------------------------------------------------------------------------------------

std::shared_ptr<kit::TableViewCell> ListViewController_iPad::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  switch (kindOf(ip)) {
    case RowKind::Head:
      return headCell(table, ip);
    case RowKind::Ingredient:
      return ingredientCell(table, ip);
    case RowKind::Closing:
      return closingCell(table);
    case RowKind::Empty:
      break;
  }
  return emptyCell(table);
}

double ListViewController_iPad::heightOf(RowKind kind) const {
  switch (kind) {
    case RowKind::Head:
      return kHeadHeight;
    case RowKind::Ingredient:
      return kIngredientHeight;
    case RowKind::Closing:
      return kClosingHeight;
    case RowKind::Empty:
      break;
  }
  return applicationFrameHeight() / 2;
}

std::shared_ptr<kit::View> ListViewController_iPad::viewForHeader(kit::TableView& table, int) {
  return std::make_shared<kit::View>(kit::Rect{0, 0, table.frame().width(), kHeaderHeight});
}

std::shared_ptr<kit::TableViewCell> ListViewController_iPad::headCell(kit::TableView& table, kit::IndexPath ip) {
  auto cell = table.dequeueReusableCell(kHeadRow);
  if (!cell) {
    cell = plainCell(kHeadRow);
    auto background = std::make_shared<ExButton>(kit::Rect{212, 0, 600, 50});
    background->setTag(kBackgroundTag);
    background->setBackgroundImage(kit::imageNamed("shop_list_top_ipad.png"));
    background->setBackgroundImage(kit::imageNamed("shop_list_top_ipad.png"), kit::ControlState::Highlighted);
    background->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                          [this](kit::Control& b) { clickOnTitleCell(b); });
    background->addSubview(label({23, 8, 500, 35}, 20, kit::TextAlignment::Left, kNameTag));
    auto remove = std::make_shared<ExButton>(kit::Rect{528, 0, 72, 50});
    remove->setTag(kDeleteTag);
    remove->setImage(kit::imageNamed("shop_delete_ipad.png"));
    remove->setImage(kit::imageNamed("shop_delete_ipad_over.png"), kit::ControlState::Highlighted);
    remove->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& b) { deleteCookItem(b); });
    background->addSubview(remove);
    cell->contentView().addSubview(background);
  }
  const CookItem& item = items()[static_cast<std::size_t>(ip.section)];
  auto& background = part<ExButton>(cell->contentView(), kBackgroundTag);
  background.setInfo({{kIndexKey, ip}, {kIdKey, item.cbId}});
  part<kit::Label>(background, kNameTag).setText(item.cbName);
  part<ExButton>(background, kDeleteTag).setInfo({{kIndexKey, ip}, {kIdKey, item.cbId}});
  return cell;
}

std::shared_ptr<kit::TableViewCell> ListViewController_iPad::ingredientCell(kit::TableView& table, kit::IndexPath ip) {
  auto cell = table.dequeueReusableCell(kIngredientRow);
  if (!cell) {
    cell = plainCell(kIngredientRow);
    auto background = std::make_shared<ExButton>(kit::Rect{216, 0, 592, 50});
    background->setTag(kBackgroundTag);
    background->setBackgroundColor(kit::Color::white());
    background->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                          [this](kit::Control& b) { clickOnPrepareCell(b); });
    add2linesToBgButton(*background);
    background->addSubview(label({18, 1, 500, 49}, 16, kit::TextAlignment::Left, kNameTag));
    background->addSubview(label({0, 1, 575, 49}, 16, kit::TextAlignment::Right, kAmountTag));
    auto strike = std::make_shared<kit::View>(kit::Rect{20, 25, 554, 1});
    strike->setBackgroundColor(kit::Color::grey(149.0 / 255));
    strike->setTag(kStrikeTag);
    background->addSubview(strike);
    cell->contentView().addSubview(background);
    cell->contentView().addSubview(picture("shop_list_dash_ipad.png", {235, 0, 554, 2}, kDashTag));
  }
  const CookItem& item = items()[static_cast<std::size_t>(ip.section)];
  const std::string& line = item.preparesList[static_cast<std::size_t>(ip.row - 1)];
  const bool ticked = std::find(item.doneList.begin(), item.doneList.end(), line) != item.doneList.end();
  // A line without ":" is all name.
  const auto [name, amount] = splitIngredient(line);
  auto& background = part<ExButton>(cell->contentView(), kBackgroundTag);
  background.setInfo({{kIndexKey, ip}, {kIdKey, item.cbId}});
  auto& nameLabel = part<kit::Label>(background, kNameTag);
  nameLabel.setText(name);
  nameLabel.setTextColor(ticked ? kTickedText : kOpenText);
  part<kit::Label>(background, kAmountTag).setText(amount);
  background.viewWithTag(kStrikeTag)->setHidden(!ticked);
  cell->contentView().viewWithTag(kDashTag)->setHidden(ip.row == 1);
  return cell;
}

void ListViewController_iPad::add2linesToBgButton(kit::View& button) {
  auto left = std::make_shared<kit::View>(kit::Rect{-4, 0, 5, 50});
  left->setBackgroundPattern(kit::imageNamed("shop_list_left_ipad.png"));
  auto right = std::make_shared<kit::View>(kit::Rect{591, 0, 5, 50});
  right->setBackgroundPattern(kit::imageNamed("shop_list_right_ipad.png"));
  button.addSubview(left);
  button.addSubview(right);
}

std::shared_ptr<kit::TableViewCell> ListViewController_iPad::closingCell(kit::TableView& table) {
  if (auto reused = table.dequeueReusableCell(kClosingRow)) return reused;
  auto cell = plainCell(kClosingRow);
  cell->contentView().addSubview(picture("shop_list_bottom_ipad.png", {212, 0, 600, 20}));
  cell->setBackgroundView(std::make_shared<kit::View>());
  return cell;
}

// A list that cannot be read, or is being put back, is said so in place of the list, never shown as
// an empty one (the phone's words).
std::shared_ptr<kit::TableViewCell> ListViewController_iPad::emptyCell(kit::TableView& table) {
  if (auto reused = table.dequeueReusableCell(kEmptyRow)) {
    reused->textLabel().setText(emptyRowText());
    return reused;
  }
  auto cell = plainCell(kEmptyRow);
  cell->textLabel().setText(emptyRowText());
  cell->textLabel().setNumberOfLines(0);  // a notice longer than the row is wide wraps
  cell->textLabel().setTextAlignment(kit::TextAlignment::Center);
  cell->textLabel().setFont(kit::Font::system(18));
  cell->textLabel().setTextColor(kit::Color::grey(0.6));
  cell->textLabel().setBackgroundColor(kit::Color::clear());
  cell->setBackgroundView(std::make_shared<kit::View>(cell->frame()));
  return cell;
}

// ---- actions ----------------------------------------------------------------------------------------

void ListViewController_iPad::clickOnPrepareCell(kit::Control& sender) {
  const kit::IndexPath* ip = indexPathOf(sender);
  if (ip && kindOf(*ip) == RowKind::Ingredient) toggleIngredient(*ip);
}

void ListViewController_iPad::clickOnTitleCell(kit::Control& sender) {
  auto* button = dynamic_cast<ExButton*>(&sender);
  const auto* id = button ? exInfoValue<std::string>(button->info(), kIdKey) : nullptr;
  if (!id) return;
  for (const CookItem& item : items())
    if (item.cbId == *id) return openDetail(item);
}

void ListViewController_iPad::deleteCookItem(kit::Control& sender) {
  auto* button = dynamic_cast<ExButton*>(&sender);
  const auto* id = button ? exInfoValue<std::string>(button->info(), kIdKey) : nullptr;
  if (!id) return;
  auto it = std::find_if(items().begin(), items().end(), [&](const CookItem& item) { return item.cbId == *id; });
  if (it == items().end()) return;
  auto alert = ExAlertView::make("", "确定删除 " + it->cbName + " ?", this, "取消", {"确定"});
  // The question names the recipe by id: the index path may be stale before the answer comes.
  alert->setUserInfo({{kIdKey, *id}});
  alert->show();
}

void ListViewController_iPad::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  auto* asked = dynamic_cast<ExAlertView*>(&alert);
  const auto* id = asked ? exInfoValue<std::string>(asked->userInfo(), kIdKey) : nullptr;
  if (!id) return ListViewController::alertViewClickedButton(alert, buttonIndex);  // delete all
  if (buttonIndex == alert.firstOtherButtonIndex()) deleteRecipe(*id);
}

std::shared_ptr<kit::View> ListViewController_iPad::footerView() {
  auto footer = std::make_shared<kit::View>(kit::Rect{212, 0, 600, 140});
  footer->setBackgroundColor(kit::Color::clear());
  auto text = label({35, 10, 600, 30}, 20, kit::TextAlignment::Left, 0);
  text->setText(kFooterText);
  // The tip line is as wide as its text and the 35 points of icon and gap before it, centred.
  const double textWidth = text->sizeThatFits({600, 30}).width;
  auto tip = std::make_shared<kit::View>(kit::Rect{0, 0, 35 + textWidth, 30});
  tip->setBackgroundColor(kit::Color::clear());
  tip->addSubview(picture("shop_love_tips_ipad.png", {0, 17, 20, 16}));
  tip->addSubview(text);
  tip->setCenter({300, 20});
  footer->addSubview(tip);
  footer->addSubview(
      loveNoticeButton({190, 63, 220, 50}, "shop_love_notice_ipad.png", "shop_love_notice_ipad_over.png"));
  return footer;
}
