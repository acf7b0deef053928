// The detail screen on the tablet: its view (the main picture over the dock in a column at the
// left, the scroll view beside them) and the scroll view's content, filled top to bottom from the
// recipe: brief, the time and effects row, ingredients, steps and tips.

#include "kit/ui/Pictures.h"
#include "screens/CookbookDetailViewController.h"
#include "ui/MyBarButtonItem.h"

namespace {

constexpr double kInset = 20;
constexpr double kPictureInset = 6;
constexpr double kDockGap = 10;
constexpr double kTabletHeaderHeight = 40;
constexpr double kTabletRowHeight = 38;
constexpr double kRowIconSide = 20;
constexpr double kRowLabelAfterIcon = 30;
// The brief, the tips and the steps' column leave this much of the scroll view's width free.
constexpr double kTextInsets = 50;
constexpr double kTipsX = 25;
constexpr double kTipsGap = 20;
constexpr double kStepHeight = 160;
constexpr double kContentTail = 70;
// The rule left of the scroll view reaches well past both ends, so a bounce never shows its end.
constexpr double kRuleOverhang = 1000;
const kit::Color kPageBackground = kit::Color::rgb(250, 250, 250);
const kit::Color kTabletRowBackground = kit::Color::rgb(234, 234, 234);

std::shared_ptr<kit::Label> rowLabel(const kit::Rect& frame, const std::string& text) {
  auto label = std::make_shared<kit::Label>(frame);
  label->setFont(kit::Font::system(16));
  label->setTextColor(kit::Color::grey(0.6));
  label->setBackgroundColor(kit::Color::clear());
  label->setText(text);
  return label;
}

std::shared_ptr<kit::ImageView> rowIcon(double x, const std::string& picture) {
  auto icon =
      std::make_shared<kit::ImageView>(kit::Rect{x, (kTabletRowHeight - kRowIconSide) / 2, kRowIconSide, kRowIconSide});
  icon->setImage(kit::imageNamed(picture));
  return icon;
}

}  // namespace

void CookbookDetailViewController::viewWillLayoutSubviews() {
  if (tabletContentEnd_) finishTabletContentSize(*tabletContentEnd_);
}

void CookbookDetailViewController::loadTabletView() {
  const kit::Rect bounds = view().bounds();
  view().setBackgroundColor(kPageBackground);
  cookbookImageView_ = std::make_shared<kit::ImageView>(
      kit::Rect{kPictureInset, kPictureInset, kTabletPictureWidth, kTabletPictureHeight});
  cookbookImageView_->setBackgroundColor(kTabletRowBackground);
  view().addSubview(cookbookImageView_);

  scrollView_ = std::make_shared<kit::ScrollView>(
      kit::Rect{kTabletColumnWidth, 0, bounds.width() - kTabletColumnWidth, bounds.height()});
  scrollView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  view().addSubview(scrollView_);

  dock_ = std::make_shared<kit::View>(
      kit::Rect{kPictureInset, cookbookImageView_->frame().maxY() + kDockGap, kTabletPictureWidth, kTabletDockHeight});
  dock_->setBackgroundColor(kit::Color::rgb(60, 52, 48, 0.92));
  view().addSubview(dock_);
  // Four slots, as on the phone.
  const double slot = kTabletPictureWidth / 4;
  auto makeButton = [&](int tag, const char* picture, int index) {
    auto button = std::make_shared<kit::Button>(kit::Rect{slot * index, 0, slot, kTabletDockHeight});
    button->setTag(tag);
    button->setImage(dockPicture(picture));
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                      [this](kit::Control& sender) { dockButtonPressed(sender); });
    dock_->addSubview(button);
    return button;
  };
  favoriteButton_ = makeButton(kFavoriteTag, "favorite", 0);
  alarmButton_ = makeButton(kAlarmTag, "alarm", 1);
  addButton_ = makeButton(kAddTag, "add_to_list", 2);
  shareButton_ = makeButton(kShareTag, "share", 3);
}

void CookbookDetailViewController::loadCookbookViewForiPad(const CookbookDetail& detail) {
  navigationItem().setTitleView(MyBarButtonItem::titleView(detail.cookbookName));
  clearContent();
  scrollView_->setBackgroundColor(kPageBackground);
  scrollView_->setClipsToBounds(true);
  // The picture view stays; a second load starts it afresh.
  removeMainImgviewtap();
  removeLoadingAnimation();
  cookbookImageView_->setImage(kit::imageNamed("detail_big.png"));
  if (!cb_.cookbookMiddlePic.empty()) showMainPicture();

  double y = addTabletBrief(0);
  y = addTabletInfoRow(y);
  y = addTabletIngredients(y);
  y = addTabletSteps(y);
  y = addTabletTips(y);

  auto rule = std::make_shared<kit::View>(kit::Rect{-1, -kRuleOverhang, 1, y + 2 * kRuleOverhang});
  rule->setBackgroundColor(kit::Color::rgb(208, 208, 208));
  scrollView_->addSubview(rule);
  scrollView_->setClipsToBounds(false);
  finishTabletContentSize(y);
}

double CookbookDetailViewController::addTabletBrief(double y) {
  if (cb_.cookbookBrief.empty()) return y;
  const double width = scrollView_->frame().width() - kTextInsets;
  const kit::Font font = kit::Font::system(16);
  const double height = getSizeOfText(cb_.cookbookBrief, font, width, 0).height + 2 * kInset;
  auto brief = std::make_shared<kit::Label>(kit::Rect{kInset, y, width, height});
  brief->setFont(font);
  brief->setTextColor(kit::Color::grey(0.4));
  brief->setBackgroundColor(kit::Color::clear());
  brief->setNumberOfLines(0);
  brief->setText(cb_.cookbookBrief);
  scrollView_->addSubview(brief);
  return y + height;
}

// Making time at the left, effects from the middle, in one row.
double CookbookDetailViewController::addTabletInfoRow(double y) {
  if (cb_.makeTime.empty() && cb_.effectList.empty()) return y;
  const double width = scrollView_->frame().width(), middle = width / 2;
  auto row = std::make_shared<kit::View>(kit::Rect{0, y, width, kTabletRowHeight});
  row->setBackgroundColor(kTabletRowBackground);
  auto strip = std::make_shared<kit::View>(kit::Rect{0, 0, width, 10});
  strip->setBackgroundPattern(kit::imageNamed("chef_top.png"));
  row->addSubview(strip);
  addSeparator(*row, {kInset, kTabletRowHeight - 1, width - 2 * kInset, 1});
  if (!cb_.makeTime.empty()) {
    row->addSubview(rowIcon(kInset, "loveimg_2.png"));
    const double x = kInset + kRowLabelAfterIcon;
    makeTimeView_ = rowLabel({x, 0, middle - x, kTabletRowHeight}, "爱心时间: " + cb_.makeTime);
    row->addSubview(makeTimeView_);
  }
  if (!cb_.effectList.empty()) {
    row->addSubview(rowIcon(middle, "loveimg_1.png"));
    const double x = middle + kRowLabelAfterIcon;
    effectListView_ =
        rowLabel({x, 0, width - kInset - x, kTabletRowHeight}, "爱情功效: " + joinEffects(cb_.effectList));
    row->addSubview(effectListView_);
  }
  scrollView_->addSubview(row);
  return y + kTabletRowHeight;
}

std::shared_ptr<CookbookDetailHeaderView> CookbookDetailViewController::addTabletHeader(double y,
                                                                                        const std::string& icon,
                                                                                        const std::string& title) {
  auto header = std::make_shared<CookbookDetailHeaderView>(
      kit::Rect{1, y, scrollView_->frame().width(), kTabletHeaderHeight}, icon, title);
  scrollView_->addSubview(header);
  return header;
}

// The rows are not kept: nothing moves them later on the tablet (its brief does not fold).
double CookbookDetailViewController::addTabletIngredients(double y) {
  prepareHeader_ = addTabletHeader(y, "title_ico_ipad.png", "材料");
  y += kTabletHeaderHeight;
  const double width = scrollView_->frame().width();
  const std::vector<std::string>& lines = cb_.prepareList;
  const std::size_t rows = (lines.size() + 1) / 2;
  for (std::size_t r = 0; r < rows; ++r) {
    auto row = std::make_shared<CookbookDetailPrepareView>(kit::Rect{0, y, width, kTabletRowHeight});
    row->setMarginWidth(kInset);
    row->setFont(kit::Font::system(16));
    row->setPrepareToPreviousView(lines[2 * r]);
    if (2 * r + 1 < lines.size()) row->setPrepareToFollowingView(lines[2 * r + 1]);
    if (r + 1 < rows) addSeparator(*row, {kInset, kTabletRowHeight - 1, width - 2 * kInset, 1});
    scrollView_->addSubview(row);
    y += kTabletRowHeight;
  }
  return y;
}

double CookbookDetailViewController::addTabletSteps(double y) {
  const std::vector<markingStep>& steps = cb_.stepList;
  stepHeader_ = addTabletHeader(y, "step_ico_ipad.png", "步骤(" + std::to_string(steps.size()) + ")");
  stepHeader_->rotateButton().setHidden(false);
  stepHeader_->rotateButton().addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                                        [this](kit::Control&) { tapOnStepList(); });
  y += kTabletHeaderHeight;
  const double width = scrollView_->frame().width();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // 160 high, taller when its text outgrows the picture (the view sizes itself).
    auto view = makeStepView(i, {1, y, width, kStepHeight});
    // The rule goes at the step's real bottom, also when a text between the picture's height and
    // 160 has made it a little taller.
    const double height = view->frame().height();
    if (i + 1 < steps.size()) addSeparator(*view, {kInset, height - 1, width - 2 * kInset, 1});
    y += height;
  }
  return y;
}

double CookbookDetailViewController::addTabletTips(double y) {
  if (cb_.tipList.empty()) return y;
  tipsHeader_ = addTabletHeader(y, "tips_ico_ipad.png", "烹饪小贴士");
  const double headerEnd = y + kTabletHeaderHeight;
  tipsLabel_ = std::make_shared<DSURLView>();
  tipsLabel_->setFrameWidth(scrollView_->frame().width() - kTextInsets);
  tipsLabel_->setFrameOriginX(kTipsX);
  tipsLabel_->setFrameOriginY(headerEnd + kTipsGap);
  tipsLabel_->setSourceText(joinTips(cb_.tipList));
  tipsLabel_->setDelegate(this);
  tipsLabel_->layoutURLViewWithElements(DSURLView::splitStringByUrl(tipsLabel_->sourceText()));
  scrollView_->addSubview(tipsLabel_);
  return headerEnd + kTipsGap + tipsLabel_->frame().height();
}

// Always a little taller than the scroll view, so that even a short recipe bounces.
void CookbookDetailViewController::finishTabletContentSize(double y) {
  tabletContentEnd_ = y;
  scrollView_->setShowsVerticalScrollIndicator(false);
  const double height = std::max(y + kContentTail, scrollView_->frame().height() + 1);
  scrollView_->setContentSize({scrollView_->frame().width(), height});
}
