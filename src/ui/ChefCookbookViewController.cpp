#include "ui/ChefCookbookViewController.h"

#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "net/Reporting.h"
#include "ui/MyBarButtonItem.h"
#include "ui/ScreenSetup.h"

namespace {

struct Category {
  const char* title;
  int event;
};

constexpr Category kCategories[] = {
    {"全部", 112017},   {"煲汤类", 112018}, {"家禽类", 112019}, {"肉类", 112020},
    {"海鲜类", 112021}, {"甜点类", 112022}, {"主食类", 112023}, {"蔬菜瓜果类", 112024},
};

}  // namespace

ChefCookbookViewController::ChefCookbookViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {
  for (const Category& c : kCategories) items_.emplace_back(c.title);
  setupViewControllers();
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), "UpdateWhenEnterForeground", [this](const kit::Notification&) { updateWhenEnterForeground(); });
}

ChefCookbookViewController::~ChefCookbookViewController() = default;

void ChefCookbookViewController::setupViewControllers() { viewControllers_.assign(items_.size(), nullptr); }

void ChefCookbookViewController::loadView() {
  // The area under the navigation bar: on the phone, which pushes the screen without the tab bar,
  // the rest of its screen (the tall phone's too), which the pages follow, so that every row of a
  // page takes a touch and the wheel; the tablet's tab above its 60-point bar in landscape.
  const kit::Rect app = kit::Application::currentFrame();
  const kit::Size size = kit::Device::isTablet() ? kit::Size{1024, 644}
                                                 : kit::Size{app.width(), app.height() - kit::NavigationBar::kHeight};
  auto root = std::make_shared<kit::View>(kit::Rect{{0, 0}, size});
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  menuBar_ = std::make_shared<HorizMenu>(kit::Rect{0, 0, size.width, kMenuHeight});
  menuBar_->setDataSource(this);
  menuBar_->setItemDelegate(this);
  root->addSubview(menuBar_);
  scrollPageView_ = std::make_shared<PagePhotosView>(kit::Rect{0, kMenuHeight, size.width, size.height - kMenuHeight});
  // The tablet's pages end above its tab bar, which lies over the foot of the tab's area.
  if (!kit::Device::isTablet()) scrollPageView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  scrollPageView_->setDataSource(this);
  scrollPageView_->setDelegate(this);
  root->addSubview(scrollPageView_);
  setView(root);
  menuBar_->reloadData();
  scrollPageView_->awakeFromNib();
}

void ChefCookbookViewController::viewDidLoad() {
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("Lumora.分类")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  menuBar_->setSelectedIndex(0, true);
  scrollPageView_->setBackgroundColor(kit::Color::clear());
  Reporting::sharedInstance().pushEvent(kEventShown, "");
}

bool ChefCookbookViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  kit::logText(kit::LogLevel::Debug, "shouldAutorotateToInterfaceOrientation");
  return o == kit::Orientation::Portrait;
}

unsigned ChefCookbookViewController::supportedInterfaceOrientations() {
  kit::logText(kit::LogLevel::Debug, "supportedInterfaceOrientations");
  return kit::orientationMask(kit::Orientation::Portrait);
}

void ChefCookbookViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

kit::Image ChefCookbookViewController::selectedItemImageForMenu(HorizMenu&) {
  return kit::imageNamed(kit::Device::isTablet() ? "ButtonSelected_ipad.png" : "ButtonSelected.png");
}

kit::Image ChefCookbookViewController::backgroundImageForMenu(HorizMenu&) {
  return kit::imageNamed(kit::Device::isTablet() ? "MenuBar_ipad.png" : "MenuBar.png");
}

std::string ChefCookbookViewController::titleForItemAtIndex(HorizMenu&, int index) {
  return items_[static_cast<std::size_t>(index)];
}

void ChefCookbookViewController::itemSelectedAtIndex(HorizMenu&, int index) {
  // A category chosen from the menu opens at its top, wherever its list was left on an earlier
  // visit. A swipe coming to rest selects the page already shown, which keeps its place.
  if (index != scrollPageView_->pageControl().currentPage()) showListFromTop(index);
  scrollPageView_->selectPage(index);
}

void ChefCookbookViewController::showListFromTop(int index) {
  if (index < 0 || index >= static_cast<int>(viewControllers_.size())) return;
  const auto& page = viewControllers_[static_cast<std::size_t>(index)];
  if (!page) return;  // made when first shown, at its top
  kit::TableView& list = page->tableView();
  list.setContentOffset({list.contentOffset().x, -list.contentInset().top}, false);
}

std::shared_ptr<kit::View> ChefCookbookViewController::pageViewAtIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  auto& page = viewControllers_[static_cast<std::size_t>(index)];
  if (page) return page->viewPtr();
  // Made once, when first needed: its event and its first page go with the making, not with each
  // time the paging view asks for it again.
  page = std::make_shared<ChefCookListViewController>(kit::Device::isTablet() ? "CookbookListViewController_ipad"
                                                                              : "CookbookListViewController");
  page->setDelegate(this);
  addChildViewController(page);
  const std::string& title = items_[static_cast<std::size_t>(index)];
  kit::log(kit::LogLevel::Debug, "%s", title.c_str());
  tongji(title);
  std::shared_ptr<kit::View> pageView = page->viewPtr();
  page->setupWithChefType(index == 0 ? std::string() : title);
  return pageView;
}

void ChefCookbookViewController::pageViewDidChanged(int page, kit::ScrollView&) {
  menuBar_->setSelectedIndex(page, true);
}

void ChefCookbookViewController::didSelelctCookbook(const CookItem& item) {
  auto screen = kit::ScreenFactory::make("CookbookDetailViewController");
  auto* detail = dynamic_cast<CookItemScreen*>(screen.get());
  kit::NavigationController* nav = navigationController();
  if (!detail || !nav) return;
  detail->setupViewWithCookItem(item);
  nav->pushViewController(screen, true);
}

void ChefCookbookViewController::updateWhenEnterForeground() {
  if (const auto& all = viewControllers_.front()) all->setupWithChefType("");
}

void ChefCookbookViewController::tongji(const std::string& title) {
  for (const Category& c : kCategories) {
    if (title == c.title) {
      Reporting::sharedInstance().pushEvent(c.event, "");
      return;
    }
  }
}
