// The detail screen's content: one vertical scroll view filled top to bottom from the recipe, and
// the re-layout when the brief opens or closes.

#include "kit/ui/Pictures.h"
#include "screens/CookbookDetailViewController.h"
#include "store/DiskCache.h"
#include "model/StringHelper.h"
#include "ui/MyBarButtonItem.h"

namespace {

constexpr double kHeaderHeight = 40;
constexpr double kRowHeight = 38;
// An information row's text (time, effects): right of its 14-point icon, its first line level with it.
constexpr double kInfoTextX = 27, kInfoTextRightInset = 10, kInfoTextTop = 10;
constexpr double kBriefHeight = 90;
// The section after the brief starts this far above the brief's bottom edge.
constexpr double kBriefOverlap = 17;
constexpr double kStepMinHeight = 95;
// The width a step's text is measured at; the row height is right only while the step's label
// wraps at the same width.
constexpr double kStepTextWidth = 183;
constexpr double kTipsInset = 10;
constexpr double kTipsWidth = 300;
constexpr double kTipsAfter = 20;
const kit::Color kRowBackground = kit::Color::rgb(234, 234, 234);

}  // namespace

// Joins the effects for the information row. The comparison is by text and not by position: "a",
// "b", "c" gives "a、b、c", while "a", "b", "a" gives "ab、a". An empty list skips the loop, so
// back() is not reached.
std::string CookbookDetailViewController::joinEffects(const std::vector<std::string>& effects) {
  std::string out;
  for (const std::string& effect : effects) {
    out += effect;
    // An effect equal to the last one gets no mark, wherever it stands.
    if (effect != effects.back()) out += "、";
  }
  return out;
}

std::string CookbookDetailViewController::joinTips(const std::vector<std::string>& tips) {
  std::string out;
  // A tip that already ends its line gets one newline fewer, so both kinds end with two in total
  // and stand apart: "x" becomes "x \n\n" and "x\n" becomes "x\n \n".
  for (const std::string& tip : tips) out += tip + (tip.ends_with("\n") ? " \n" : " \n\n");
  return out;
}

kit::Size CookbookDetailViewController::getSizeOfText(const std::string& text, const kit::Font& font, double width,
                                                      int lines) {
  return kit::measureText(text, font, {width, 20000}, kit::LineBreakMode::TailTruncation, lines);
}

// Both layouts start from an empty scroll view at the top, with nothing downloading.
void CookbookDetailViewController::clearContent() {
  // Cancelled first, while the views that the requests were made for are still in place.
  cancelDownloads();
  while (!scrollView_->subviews().empty()) scrollView_->subviews().back()->removeFromSuperview();
  prepareArray_.clear();
  stepArray_.clear();
  // A null pointer here means that the recipe lacks the section: layoutScrollView tests for it
  // before moving anything, so a pointer left from the last recipe would take up room in the new
  // one.
  makeTimeView_.reset();
  effectListView_.reset();
  briefView_.reset();
  tipsHeader_.reset();
  tipsLabel_.reset();
  scrollView_->setContentOffset({0, 0});
}

// Builds the screen from nothing. Each add function takes the y to start at and returns the y for
// the next section, or the same y when it has nothing to show. Title, time and effects come from
// the argument but the other sections read cb_, so cb_ must hold the same recipe before this is
// called.
void CookbookDetailViewController::loadCookbookView(const CookbookDetail& detail) {
  navigationItem().setTitleView(MyBarButtonItem::titleView(detail.cookbookName));
  clearContent();
  // clearContent leaves this pointer alone. Without the reset, a recipe with no picture would keep
  // the old view, and layoutScrollView would add its height.
  cookbookImageView_.reset();

  double y = 0;
  y = addMainPicture(y);
  if (!detail.makeTime.empty()) {
    makeTimeView_ = addInfoRow(y, "loveimg_2.png", "爱心时间: " + detail.makeTime);
    // addInfoRow returns the label, so the row that sets the next y is the label's superview.
    y = makeTimeView_->superview()->frame().maxY();
  }
  if (!detail.effectList.empty()) {
    effectListView_ = addInfoRow(y, "loveimg_1.png", "爱情功效: " + joinEffects(detail.effectList));
    y = effectListView_->superview()->frame().maxY();
  }
  y = addBrief(y);
  y = addIngredients(y);
  y = addSteps(y);
  y = addTips(y);
  finishContentSize(y);
}

double CookbookDetailViewController::addMainPicture(double y) {
  const std::string& url = cb_.cookbookMiddlePic;
  if (url.empty()) return y;
  cookbookImageView_ = std::make_shared<kit::ImageView>(kit::Rect{0, y, kWidth, kMainPictureHeight});
  cookbookImageView_->setBackgroundColor(kRowBackground);
  scrollView_->addSubview(cookbookImageView_);
  showMainPicture();
  return y + kMainPictureHeight;
}

void CookbookDetailViewController::showMainPicture() {
  const std::string& url = cb_.cookbookMiddlePic;
  // Three ways on: a cached picture is shown at once, an open gate starts the download as if the
  // user had tapped, and a closed gate leaves the placeholder waiting for a tap.
  if (DiskCache::sharedCache().hasCacheForKey(md5(url))) {
    showCachedPicture(cookbookImageView_, url, cookbookImageView_->frame().size, kit::imageNamed("detail_big.png"));
  } else if (downloadGateOpen()) {
    clickOnMainImage();
  } else {
    cookbookImageView_->setImage(kit::imageNamed("detail_big.png"));
    cookbookImageView_->setUserInteractionEnabled(true);
    mainImgviewTap_ = std::make_shared<kit::TapGestureRecognizer>(
        lifeGuard(), [this](kit::GestureRecognizer&) { clickOnMainImage(); });
    cookbookImageView_->addGestureRecognizer(mainImgviewTap_);
  }
}

std::shared_ptr<kit::Label> CookbookDetailViewController::addInfoRow(double y, const std::string& icon,
                                                                     const std::string& text) {
  // The text takes the row's width; text longer than a line wraps and the row grows to hold all of it,
  // so that nothing is cut that the user could not read elsewhere.
  const kit::Font font = kit::Font::system(14);
  const double textWidth = kWidth - kInfoTextX - kInfoTextRightInset;
  const double textHeight = kit::measureText(text, font, {textWidth, 0}, kit::LineBreakMode::WordWrap).height;
  const bool oneLine = textHeight <= font.lineHeight();
  // A wrapped row keeps the space below the text that a one-line row has. If a line is 17 high,
  // that space is 38 - 10 - 17 = 11, and two lines make a row of 10 + 34 + 11 = 55.
  const double rowHeight =
      oneLine ? kRowHeight : kInfoTextTop + textHeight + (kRowHeight - kInfoTextTop - font.lineHeight());
  auto row = std::make_shared<kit::View>(kit::Rect{0, y, kWidth, rowHeight});
  row->setBackgroundColor(kRowBackground);
  auto strip = std::make_shared<kit::View>(kit::Rect{0, 0, kWidth, 10});
  strip->setBackgroundPattern(kit::imageNamed("chef_top.png"));
  row->addSubview(strip);
  addSeparator(*row, {11, rowHeight - 1, 298, 1});
  auto iconView = std::make_shared<kit::ImageView>(kit::Rect{10, 12, 14, 14});
  iconView->setImage(kit::imageNamed(icon));
  row->addSubview(iconView);
  const kit::Rect textFrame = oneLine ? kit::Rect{kInfoTextX, 0, textWidth, kRowHeight}
                                      : kit::Rect{kInfoTextX, kInfoTextTop, textWidth, textHeight};
  auto label = std::make_shared<kit::Label>(textFrame);
  label->setFont(font);
  label->setNumberOfLines(0);
  label->setLineBreakMode(kit::LineBreakMode::WordWrap);
  label->setTextColor(kit::Color::grey(0.4));
  label->setBackgroundColor(kit::Color::clear());
  label->setText(text);
  row->addSubview(label);
  scrollView_->addSubview(row);
  return label;
}

double CookbookDetailViewController::addBrief(double y) {
  if (cb_.cookbookBrief.empty()) return y;
  briefView_ = std::make_shared<BriefView>(kit::Rect{0, y, kWidth, kBriefHeight});
  // The open or closed state belongs to the screen, so a rebuilt brief comes back in the state the
  // last one had.
  briefView_->setToggles(toggles_);
  briefView_->briefLabel().setText(cb_.cookbookBrief);
  briefView_->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
      lifeGuard(), [this](kit::GestureRecognizer&) { clickOnbriefView(); }));
  scrollView_->addSubview(briefView_);
  // Laid out before its height is read below, because the height depends on the text and the
  // toggle and need not stay at the 90 given above.
  briefView_->layoutIfNeeded();
  return y + briefView_->frame().height() - kBriefOverlap;
}

std::shared_ptr<CookbookDetailHeaderView> CookbookDetailViewController::addHeader(double y, const std::string& icon,
                                                                                  const std::string& title) {
  auto header = std::make_shared<CookbookDetailHeaderView>(kit::Rect{0, y, kWidth, kHeaderHeight}, icon, title);
  scrollView_->addSubview(header);
  return header;
}

void CookbookDetailViewController::addSeparator(kit::View& to, const kit::Rect& frame) {
  auto line = std::make_shared<kit::ImageView>(frame);
  line->setImage(kit::imageNamed("list_bottom.png"));
  to.addSubview(line);
}

double CookbookDetailViewController::addIngredients(double y) {
  prepareHeader_ = addHeader(y, "title_ico.png", "材料");
  y += kHeaderHeight;
  const std::vector<std::string>& lines = cb_.prepareList;
  // Two ingredients share a row, rounded up: 5 lines give 3 rows, the last with its left half
  // alone, and an empty list gives the header with no rows.
  const std::size_t rows = (lines.size() + 1) / 2;
  for (std::size_t r = 0; r < rows; ++r) {
    auto row = std::make_shared<CookbookDetailPrepareView>(kit::Rect{0, y, kWidth, kRowHeight});
    row->setPrepareToPreviousView(lines[2 * r]);
    if (2 * r + 1 < lines.size()) row->setPrepareToFollowingView(lines[2 * r + 1]);
    if (r + 1 < rows) addSeparator(*row, {10, 37, 300, 1});
    scrollView_->addSubview(row);
    prepareArray_.push_back(row);
    y += kRowHeight;
  }
  return y;
}

double CookbookDetailViewController::addSteps(double y) {
  const std::vector<markingStep>& steps = cb_.stepList;
  stepHeader_ = addHeader(y, "step_ico.png", "步骤(" + std::to_string(steps.size()) + ")");
  stepHeader_->rotateButton().setHidden(false);
  stepHeader_->rotateButton().addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                                        [this](kit::Control&) { tapOnStepList(); });
  y += kHeaderHeight;
  const kit::Font font = kit::Font::system(14);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const markingStep& step = steps[i];
    // Short steps keep the minimum: text 60 high needs 80 and gets 95, while text 130 high gets
    // 150.
    const double height =
        std::max(kStepMinHeight, getSizeOfText(step.markingDetail, font, kStepTextWidth, 0).height + 20);
    auto view = makeStepView(i, {0, y, kWidth, height});
    // The height is read back from the view, which makeStepView has already laid out, and the same
    // value moves y on.
    if (i + 1 < steps.size()) addSeparator(*view, {10, view->frame().height() - 1, 300, 1});
    y += view->frame().height();
  }
  return y;
}

std::shared_ptr<CookbookDetailStepView> CookbookDetailViewController::makeStepView(std::size_t index,
                                                                                   const kit::Rect& frame) {
  const markingStep& step = cb_.stepList[index];
  auto view = std::make_shared<CookbookDetailStepView>(frame);
  view->orderLabel().setText(std::to_string(index + 1));
  view->detailLabel().setText(step.markingDetail);
  view->setHasPicture(!step.markingImage.empty());
  // Laid out before its picture is fitted: the picture frame has its final size then.
  view->layoutIfNeeded();
  if (!step.markingImage.empty()) showStepPicture(*view, step.markingImage);
  view->setTag(static_cast<int>(index));
  // The handler holds a plain pointer to the view. A shared one would make a cycle, view to
  // recognizer to handler to view, and the view would not be freed.
  view->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
      lifeGuard(), [this, target = view.get()](kit::GestureRecognizer&) { tapOnStepListFromStepView(*target); }));
  scrollView_->addSubview(view);
  // Kept in step order, because layoutScrollView stacks the views in the order of this array.
  stepArray_.push_back(view);
  return view;
}

double CookbookDetailViewController::addTips(double y) {
  if (cb_.tipList.empty()) return y;
  tipsHeader_ = addHeader(y, "tips_ico.png", "烹饪小贴士");
  const double headerEnd = y + kHeaderHeight;
  tipsLabel_ = std::make_shared<DSURLView>();
  tipsLabel_->setFrameWidth(kTipsWidth);
  tipsLabel_->setFrameOriginX(kTipsInset);
  tipsLabel_->setFrameOriginY(headerEnd + kTipsInset);
  // Stored before the split, which reads the text back through sourceText().
  tipsLabel_->setSourceText(joinTips(cb_.tipList));
  tipsLabel_->setDelegate(this);
  tipsLabel_->layoutURLViewWithElements(DSURLView::splitStringByUrl(tipsLabel_->sourceText()));
  scrollView_->addSubview(tipsLabel_);
  // The label starts 10 below the header, so of the 20 added here 10 remain under the text: a
  // header ending at 500 and a label 100 high put the label at 510 to 610 and return 620.
  return headerEnd + tipsLabel_->frame().height() + kTipsAfter;
}

void CookbookDetailViewController::finishContentSize(double y) {
  const kit::Rect bounds = view().bounds();
  dock_->setFrame({0, bounds.height() - kDockHeight, bounds.width(), kDockHeight});
  view().bringSubviewToFront(dock_.get());
  scrollView_->setShowsVerticalScrollIndicator(false);
  // The dock lies over the bottom of the screen, so the content is made longer by its height and
  // the last section can be scrolled clear of it.
  scrollView_->setContentSize({scrollView_->frame().width(), y + kDockHeight});
}

// Flips the brief and moves the existing views instead of building them again, so loaded pictures
// and downloads under way are kept. The picture and information rows stand above the brief and do
// not move; their heights are just added up. loadCookbookView must have run before, since the
// ingredient and step headers are used without a null test.
void CookbookDetailViewController::layoutScrollView() {
  toggles_ = !toggles_;
  double y = cookbookImageView_ ? cookbookImageView_->frame().height() : 0;
  for (const auto& row : {makeTimeView_, effectListView_})
    if (row) y += row->superview()->frame().height();
  if (briefView_) {
    briefView_->setToggles(toggles_);
    briefView_->setNeedsLayout();
    briefView_->layoutIfNeeded();
    y += briefView_->frame().height() - kBriefOverlap;
  }
  // Places a view at the running y and then moves y past it, so the calls below must follow the
  // order in which loadCookbookView stacked the sections.
  auto moveTo = [&](kit::View& v) {
    kit::Rect f = v.frame();
    f.origin.y = y;
    v.setFrame(f);
    y += f.height();
  };
  moveTo(*prepareHeader_);
  for (auto& row : prepareArray_) moveTo(*row);
  moveTo(*stepHeader_);
  for (auto& step : stepArray_) moveTo(*step);
  if (tipsHeader_) {
    moveTo(*tipsHeader_);
    tipsLabel_->setFrameOriginY(y + kTipsInset);
    tipsLabel_->setFrame();
    y += tipsLabel_->frame().height() + kTipsAfter;
  }
  finishContentSize(y);
}
