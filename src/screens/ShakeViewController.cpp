/*
 * Fetches a batch of recipes when the screen opens or the device is shaken, and lists them on a
 * cover that slides over a picture made of two halves. Opening runs on two timers: the cover is
 * built first, then raised as the first request goes out. A shake lowers the cover, parts the
 * halves and asks again; a good reply raises the cover, goes into the disk cache and replaces the
 * list. A batch from the cache fills the list only while no fresh one has been taken. Dragging or
 * tapping the handle moves the cover through the same animation method.
 */
#include "screens/ShakeViewController.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <chrono>

#include "kit/Background.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/Timer.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "net/NetworkUtils.h"
#include "net/RecipeRequest.h"
#include "net/XmlDocument.h"
#include "store/DiskCache.h"
#include "ui/LeveyTabBarSupport.h"
#include "ui/MyBarButtonItem.h"
#include "ui/PTTabBarController.h"
#include "ui/ScreenSetup.h"

namespace {

using namespace std::chrono_literals;

// coverMoveAnimation waits a literal 600 ms before it redraws the arrow, so the two have to change
// together.
constexpr double kCoverSeconds = 0.6;
constexpr double kPartingSeconds = 0.5;
constexpr double kPartingDistance = 60;
constexpr double kOverlaySeconds = 3.0;
// The two halves fill 368 of the 416 points that loadView gives the column.
constexpr double kHalfHeight = 184;
const kit::Color kShakeBackground = kit::Color::rgb(252, 248, 239);
const kit::Color kListBackground = kit::Color::rgb(249, 243, 230);
const kit::Color kRowText = kit::Color::grey(133 / 255.0);

// One side of the seam. Both lines can share a tag because set2LinesHidden searches inside one
// half at a time.
std::shared_ptr<kit::View> line(const kit::Rect& frame) {
  auto v = std::make_shared<kit::View>(frame);
  v->setTag(ShakeViewController::kLineTag);
  v->setBackgroundColor(kit::Color::rgb(61, 49, 27));
  v->setAlpha(0.4);
  return v;
}

// A missing child reads as empty text, so parseXmlElement can test for both cases with empty().
std::string childText(const XmlElement& element, const char* name) { return element.childText(name).value_or(""); }

}  // namespace

ShakeViewController::ShakeViewController(std::string nibName)
    : kit::ViewController(std::move(nibName)), queue_(std::make_unique<kit::NetworkQueue>(2)) {
  queue_->setCancelsAllOnFailure(false);
  queue_->go(lifeGuard());
}

ShakeViewController::~ShakeViewController() {
  // The request callbacks hold a bare pointer to this screen, so the queue is stopped before the
  // members go. The picture views are null when the view was never loaded, hence the checks.
  queue_->cancelAll();
  if (imageViewUp_) imageViewUp_->removeAllAnimations();
  if (imageViewDown_) imageViewDown_->removeAllAnimations();
  if (soundID_) kit::SystemSound::dispose(soundID_);
}

// ---- views ------------------------------------------------------------------------------------------

void ShakeViewController::loadView() {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 416});
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  backView_ = std::make_shared<kit::View>(root->bounds());
  backView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  root->addSubview(backView_);
  // The screen is drawn a phone's width wide; on a wider screen (the tablet opens it too) that column
  // keeps to the middle, the background filling either side.
  column_ = std::make_shared<kit::View>(root->bounds());
  column_->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleRightMargin |
                               kit::Autoresizing::FlexibleHeight);
  root->addSubview(column_);
  imageViewUp_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, 320, kHalfHeight});
  imageViewDown_ = std::make_shared<kit::ImageView>(kit::Rect{0, kHalfHeight, 320, kHalfHeight});
  column_->addSubview(imageViewUp_);
  column_->addSubview(imageViewDown_);
  label_ = std::make_shared<kit::Label>(kit::Rect{0, 2 * kHalfHeight, 320, 0});
  column_->addSubview(label_);
  // The desktop's shake: the device's own path (motion at the first responder), as the shake key takes.
  // Just under the seam's band, whose picture carries the words "摇一摇" of its own.
  shakeButton_ = std::make_shared<kit::Button>(kit::Rect{120, kHalfHeight + 8, 80, 32});
  shakeButton_->setTitle(kShakeButtonTitle);
  shakeButton_->setTitleColor(kit::Color::white());
  shakeButton_->titleLabel().setFont(kit::Font::boldSystem(14));
  shakeButton_->setBackgroundColor(kit::Color::rgb(61, 49, 27, 0.7));
  shakeButton_->setCornerRadius(16);
  shakeButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [](kit::Control&) {
    if (kit::Application* app = kit::Application::shared()) app->shake();
  });
  column_->addSubview(shakeButton_);
  setView(root);
}

void ShakeViewController::viewDidLoad() {
  view().setBackgroundColor(kShakeBackground);
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("摇一摇")));
  imageViewUp_->setImage(kit::imageNamed("shake_up.jpg"));
  imageViewDown_->setImage(kit::imageNamed("shake_down.jpg"));
  // This line takes the last two points of the upper half (182 to 184) and the next one the first
  // two of the lower half, a band of four points over the seam. As subviews they travel with their
  // halves when these part.
  imageViewUp_->addSubview(line({0, imageViewUp_->frame().height() - 2, 320, 2}));
  imageViewDown_->addSubview(line({0, 0, 320, 2}));
  hidden2Lines();
  soundID_ = kit::SystemSound::create(kit::Paths::resource("shake.wav").string());

  auto& defaults = kit::UserDefaults::standard();
  // Only a first visit writes the default, so a choice the user has made is kept.
  if (!defaults.hasValue(kSoundEnableKey)) {
    defaults.set(kSoundEnableKey, true);
    (void)defaults.synchronize();
  }
  const kit::Image sound = kit::imageNamed(soundEnabled() ? "shake_ring.jpg" : "shake_mute.jpg");
  navigationItem().setRightBarButtonItem(MyBarButtonItem::create(
      sound, sound, std::nullopt, {45, 44}, lifeGuard(), [this] { enableSoundOrNot(); },
      MyBarButtonItem::kRightButton));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  // The cover has to exist before startShake raises it, as coverMoveAnimation does nothing without
  // one. This delay must therefore stay the shorter of the two.
  kit::callAfter(lifeGuard(), 100ms, [this] { addCoverView(); });
  kit::callAfter(lifeGuard(), 250ms, [this] { startShake(); });
}

// Back from a recipe of the list, which hid the tab bar: this screen shows it, as when pushed. On
// the tablet the navigation bar, with its way back, shows too (the recipe left it as it found it).
void ShakeViewController::viewWillAppear(bool animated) {
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(false);
  tabletShellHidesTabBar(false, animated);
  if (kit::NavigationController* nav = navigationController(); nav && kit::Device::isTablet())
    nav->setNavigationBarHidden(false, animated);
}

// Shakes are delivered to the first responder, so the screen takes that role while it is in view
// and gives it up in viewWillDisappear.
void ShakeViewController::viewDidAppear(bool) { becomeFirstResponder(); }

void ShakeViewController::viewWillDisappear(bool animated) {
  resignFirstResponder();
  // The raised cover hid the bar: the screen below must get it back.
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

bool ShakeViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  return o == kit::Orientation::Portrait;
}

// Read from the view on each call, so the cover's resting place and the drag limits follow the
// current height.
double ShakeViewController::viewHeight() { return view().bounds().height(); }

void ShakeViewController::addCoverView() {
  kit::Rect app = kit::Application::shared() ? kit::Application::shared()->applicationFrame() : view().bounds();
  // The cover starts lowered, with only its handle inside the view. Its height comes from the
  // application frame, not from what shows now, so that it has the rest of the list ready when
  // raised.
  coverView_ =
      std::make_shared<kit::View>(kit::Rect{0, viewHeight() - kHandleHeight, column_->bounds().width(), app.height()});
  coverView_->setClipsToBounds(true);
  coverView_->setBackgroundColor(kit::Color::clear());
  column_->addSubview(coverView_);

  const kit::Image handle = kit::imageNamed("move_bar_2.png");
  const kit::Size handleSize = kit::imageSize(handle);
  auto handleView = std::make_shared<kit::ImageView>(kit::Rect{0, 12, handleSize.width / 2, handleSize.height / 2});
  handleView->setImage(handle);
  coverView_->addSubview(handleView);

  arrow_ = std::make_shared<kit::Button>(kit::Rect{140, 14, 40, 20});
  arrow_->setEnabled(false);  // so that its touches reach the screen's own handlers
  // The button stays disabled, so the picture for the disabled state is the one that shows;
  // resetCoverButton changes that same state.
  arrow_->setImage(kit::imageNamed("arrow_up.png"), kit::ControlState::Disabled);
  arrow_->setContentEdgeInsets({7, 15, 7, 15});
  coverView_->addSubview(arrow_);

  // May start before the list exists: the batch is handed over later on the main thread, and a
  // list made in between reads cookbookArray_ when it first draws.
  loadCache();

  const kit::Rect cover = coverView_->bounds();
  cookbookList_ =
      std::make_shared<kit::TableView>(kit::Rect{0, kHandleHeight, cover.width(), cover.height() - kHandleHeight});
  cookbookList_->setBackgroundColor(kListBackground);
  cookbookList_->setDelegate(this);
  cookbookList_->setDataSource(this);
  coverView_->addSubview(cookbookList_);
}

void ShakeViewController::loadCache() {
  // Read and parsed on a worker; the batch reaches the list on the main thread, whole.
  DiskCache& cache = DiskCache::sharedCache();
  // No value means that nothing was cached or that the text did not parse; the list is then left
  // as it is. The worker fills a local batch and touches no member of the screen.
  kit::runInBackground<std::optional<std::vector<CookbookDetail>>>(
      lifeGuard(),
      [&cache](const kit::CancelFlag&) -> std::optional<std::vector<CookbookDetail>> {
        const auto body = cache.stringForKey(kCacheKey);
        if (!body) return std::nullopt;
        std::vector<CookbookDetail> batch;
        if (parseXml(*body, batch) != 0) return std::nullopt;
        return batch;
      },
      [this](std::optional<std::vector<CookbookDetail>> batch) {
        // A fresh reply that came first wins over the cached batch.
        if (!batch || replyTaken_) return;
        cookbookArray_ = std::move(*batch);
        if (cookbookList_) cookbookList_->reloadData();
      });
}

void ShakeViewController::coverMoveAnimation(int mode) {
  if (!coverView_) return;
  kit::Rect frame = coverView_->frame();
  // A drag that ends is settled here to the nearer end, before the two real modes are handled. In
  // a view 416 points tall, a cover top at 209 goes down and one at 208 goes up.
  if (mode == kCoverByPosition) mode = frame.y() > viewHeight() / 2 ? kCoverDown : kCoverUp;
  kit::NavigationController* nav = navigationController();
  if (mode == kCoverDown) {
    if (nav) nav->setNavigationBarHidden(false, true);
    frame.origin.y = viewHeight() - kHandleHeight;
  } else if (mode == kCoverUp) {
    frame.origin.y = 0;
    // The phone gives the list the bar's room; the tablet has room to spare and keeps its bar, the
    // way back, in sight.
    if (nav && !kit::Device::isTablet()) nav->setNavigationBarHidden(true, true);
  } else {
    return;
  }
  kit::View::animate(kCoverSeconds, 0, kit::AnimationCurve::EaseInOut, [this, frame] { coverView_->setFrame(frame); });
  // The arrow is chosen once the slide has had its time, from where the cover then stands, so a
  // move that was reversed meanwhile still gets the matching picture.
  kit::callAfter(lifeGuard(), std::chrono::milliseconds(600), [this] { resetCoverButton(); });
}

void ShakeViewController::resetCoverButton() {
  if (!coverView_ || !arrow_) return;
  // An exact comparison works because the raised place is set to 0 itself, and the drag is clamped
  // to 0.0.
  const bool up = coverView_->frame().y() == 0;
  arrow_->setImage(kit::imageNamed(up ? "arrow_down.png" : "arrow_up.png"), kit::ControlState::Disabled);
}

void ShakeViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

kit::Button* ShakeViewController::soundButton() {
  auto* item = dynamic_cast<MyBarButtonItem*>(navigationItem().rightBarButtonItem());
  // Null when the right item is not of this type; enableSoundOrNot then saves the choice and
  // changes no picture.
  return item ? item->button() : nullptr;
}

bool ShakeViewController::soundEnabled() {
  auto& defaults = kit::UserDefaults::standard();
  // A missing value counts as on, in line with the default that viewDidLoad writes.
  return !defaults.hasValue(kSoundEnableKey) || defaults.boolForKey(kSoundEnableKey);
}

void ShakeViewController::enableSoundOrNot() {
  auto& defaults = kit::UserDefaults::standard();
  const bool on = !soundEnabled();
  defaults.setChoice(kSoundEnableKey, on);
  (void)defaults.synchronize();
  if (kit::Button* button = soundButton()) {
    const kit::Image picture = kit::imageNamed(on ? "shake_ring.jpg" : "shake_mute.jpg");
    // Both states were given the same picture at creation, so both are replaced; otherwise the old
    // one would come back while the button is pressed.
    button->setImage(picture, kit::ControlState::Normal);
    button->setImage(picture, kit::ControlState::Highlighted);
  }
}

void ShakeViewController::playSoundIfEnabled() {
  if (soundEnabled() && soundID_) kit::SystemSound::play(soundID_);
}

// ---- shaking ----------------------------------------------------------------------------------------

void ShakeViewController::startShake() {
  // Opening raises the cover straight away, so a cached batch can be read while the request runs.
  // A shake does the reverse and leaves it to the reply to raise the cover.
  coverMoveAnimation(kCoverUp);
  playSoundIfEnabled();
  setRandomRequestUrl();
}

void ShakeViewController::motionBegan(kit::Motion) {
  // The steps of a shake are timed against each other: the cover starts down at once, the halves
  // part at 200 ms, and at 1200 ms the lines are due to go and the request is sent. This shake's
  // reply therefore cannot raise the cover over the moving halves.
  kit::callAfter(lifeGuard(), 200ms, [this] { addAnimations(); });
  coverMoveAnimation(kCoverDown);
  kit::callAfter(lifeGuard(), 1200ms, [this] { setRandomRequestUrl(); });
}

void ShakeViewController::addAnimations() {
  playSoundIfEnabled();
  // The lines are shown before the halves start to move and stay for 1000 ms, twice
  // kPartingSeconds.
  show2lines();
  // The halves move 60 points each in opposite directions, so the gap is 120 points at its widest.
  imageViewUp_->addBounceAnimation("translation", {0, -kPartingDistance}, kPartingSeconds);
  imageViewDown_->addBounceAnimation("translation2", {0, kPartingDistance}, kPartingSeconds);
  kit::callAfter(lifeGuard(), 1000ms, [this] { hidden2Lines(); });
}

void ShakeViewController::set2LinesHidden(bool hidden) {
  for (kit::ImageView* half : {imageViewUp_.get(), imageViewDown_.get()}) {
    // The halves do not exist before loadView has run.
    if (!half) continue;
    if (kit::View* l = half->viewWithTag(kLineTag)) l->setHidden(hidden);
  }
}

// ---- the handle -------------------------------------------------------------------------------------

void ShakeViewController::touchesBegan(const kit::Touch& touch) {
  if (!coverView_ || !arrow_) return;
  // Taken in the cover's own coordinates, because the arrow's frame is given in them. The same
  // point then serves as the grip offset for the drag.
  const kit::Point p = touch.locationIn(coverView_.get());
  touchBeganOnArrow_ = arrow_->frame().contains(p);
  if (touchBeganOnArrow_) {
    touchStartY_ = p.y;
    touchMoved_ = 0;
  } else {
    // touchMoved_ has three values: -1 for a touch that began off the arrow, 0 for one on the
    // arrow that has not moved, and 1 for a drag.
    touchMoved_ = -1;
  }
}

void ShakeViewController::touchesMoved(const kit::Touch& touch) {
  if (!coverView_ || !touchBeganOnArrow_) return;
  touchMoved_ = 1;
  // Taking off the grip offset keeps the cover from jumping to the finger: gripped at 24 and
  // dragged to 300 in the view, its top goes to 276. The clamp holds it between fully raised and
  // its resting place, and needs a view no shorter than the handle.
  const double top = std::clamp(touch.locationIn(&view()).y - touchStartY_, 0.0, viewHeight() - kHandleHeight);
  kit::Rect frame = coverView_->frame();
  frame.origin.y = top;
  coverView_->setFrame(frame);
}

void ShakeViewController::touchesEnded(const kit::Touch&) {
  if (!coverView_ || !touchBeganOnArrow_) return;
  // A drag settles at the nearer end, while a plain tap sends the cover to the opposite one.
  if (touchMoved_ == 1) {
    coverMoveAnimation(kCoverByPosition);
  } else if (touchMoved_ == 0) {
    coverMoveAnimation(tapLowersCover() ? kCoverDown : kCoverUp);
  }
}

bool ShakeViewController::tapLowersCover() {
  // On the phone the bar follows the cover (hidden while the list is up); the tablet's bar stays
  // shown either way, so there the cover's own place decides.
  if (kit::Device::isTablet()) return coverView_->frame().y() == 0;
  const kit::NavigationController* nav = navigationController();
  // Without a navigation controller this is false, so a tap raises the cover.
  return nav && nav->isNavigationBarHidden();
}

void ShakeViewController::touchesCancelled(const kit::Touch&) {
  // An interrupted drag would leave the cover halfway, so it is settled as if released. An
  // interrupted tap has moved nothing and is dropped.
  if (coverView_ && touchBeganOnArrow_ && touchMoved_ == 1) coverMoveAnimation(kCoverByPosition);
}

// ---- the request ------------------------------------------------------------------------------------

void ShakeViewController::setRandomRequestUrl() {
  // Drops what is still under way, so that after several quick shakes the last request is the one
  // left to fill the list.
  queue_->cancelAll();
  setRandomRequestUrl(NetworkUtils::creatRequestWWAN(kServicePath));
}

void ShakeViewController::setRandomRequestUrl(const std::string& url) {
  // An empty address ends here with a log entry: no request is sent and no error is shown.
  if (url.empty()) {
    kit::logText(kit::LogLevel::Warning, "bad url!!!");
    return;
  }
  kit::log(kit::LogLevel::Info, "url: %s ", url.c_str());
  auto request = net::makeRecipeRequest(url);
  // requestFinished ignores replies without this mark, so a request added elsewhere in this class
  // needs it as well.
  request->setUserInfo({{"type", "xml"}});
  // Both callbacks are set before the request joins the queue, which is already running.
  request->onFinished = [this](kit::HttpRequest& r) { requestFinished(r); };
  request->onFailed = [this](kit::HttpRequest& r) { requestFailed(r); };
  queue_->add(request);
}

void ShakeViewController::showOverlayError(const std::string& text) {
  kit::ProgressHud::showInView(&view());
  kit::ProgressHud::dismissWithError(text, kOverlaySeconds);
}

void ShakeViewController::requestFinished(kit::HttpRequest& request) {
  const auto type = request.userInfo().find("type");
  if (type == request.userInfo().end() || type->second != "xml") return;
  // Parsed into a local batch, so a reply that does not read leaves both the list and the cache as
  // they were.
  std::vector<CookbookDetail> batch;
  if (parseXml(request.responseString(), batch) != 0) {
    showOverlayError(kParseErrorText);
    return;
  }
  // Skipped when the cover is already at the top, which spares a slide that would go nowhere.
  if (coverView_ && coverView_->frame().y() != 0) coverMoveAnimation(kCoverUp);
  // Written here, in reply order (a few kilobytes): writes from workers could land out of order and
  // leave an older batch in the cache.
  DiskCache::sharedCache().setString(kCacheKey, request.responseString());
  takeBatch(std::move(batch));
}

void ShakeViewController::takeBatch(std::vector<CookbookDetail> batch) {
  // Tells loadCache that a slower read of the cache must not replace this batch.
  replyTaken_ = true;
  // A batch without recipes is taken too, and the list then goes back to its single notice row.
  cookbookArray_ = std::move(batch);
  if (cookbookList_) cookbookList_->reloadData();
}

void ShakeViewController::requestFailed(kit::HttpRequest&) { showOverlayError(kNetworkErrorText); }

// ---- the reply --------------------------------------------------------------------------------------

int ShakeViewController::parseXml(std::string_view data, std::vector<CookbookDetail>& tmpArray) {
  auto doc = XmlDocument::parse(data);
  if (!doc) return -1;
  const auto result = doc->rootElement().childText("result");
  // Any result but "0000", or none, refuses the whole reply, whatever recipes it holds.
  if (!result || *result != "0000") return -1;
  auto nodes = doc->nodesForXPath("//xml/cookbook");
  if (!nodes) return -1;
  for (const XmlElement& node : *nodes) {
    CookbookDetail cookbook;
    // A recipe that does not read is left out and the others are kept: ten of which two lack a
    // name give eight, and the result is still 0. Recipes are added to the caller's list without
    // clearing it, so both callers pass an empty one.
    if (parseXmlElement(&node, &cookbook) == 0) tmpArray.push_back(std::move(cookbook));
  }
  return 0;
}

// Returns 0 for a usable recipe, -1 for one to leave out and -2 for a null argument. After a
// failure the recipe may be partly filled, and parseXml drops it.
int ShakeViewController::parseXmlElement(const XmlElement* element, CookbookDetail* cookbook) {
  if (!element || !cookbook) {
    kit::log(kit::LogLevel::Error, "error: %s", "parseXmlElement");
    return -2;
  }
  cookbook->cookbookID = childText(*element, "cb-id");
  cookbook->userID = childText(*element, "user-id");
  cookbook->userIcon = childText(*element, "user-icon");
  cookbook->cookbookName = childText(*element, "cb-name");
  cookbook->cookbookMiddlePic = childText(*element, "cb-middle-pic");
  cookbook->cookbookSmallPic = childText(*element, "cb-small-pic");
  cookbook->cookbookBrief = childText(*element, "cb-brief");
  // These four are required. The user's id and icon and the small picture may stay empty.
  if (cookbook->cookbookID.empty() || cookbook->cookbookBrief.empty() || cookbook->cookbookMiddlePic.empty() ||
      cookbook->cookbookName.empty()) {
    kit::logText(kit::LogLevel::Warning, "发现坏的菜谱...");
    return -1;
  }
  // The path has no leading slash, so it is looked up below this recipe and not in the whole
  // document. A query that gives no value rejects the recipe, while an empty list passes; steps
  // and tips follow the same rule.
  auto prepares = element->nodesForXPath("prepares-list/prepare");
  if (!prepares) return -1;
  for (const XmlElement& p : *prepares) cookbook->prepareList.push_back(p.stringValue());
  auto steps = element->nodesForXPath("step-list/step");
  if (!steps) return -1;
  for (const XmlElement& s : *steps) {
    markingStep step;
    // A missing or non-numeric order becomes 0. The steps are kept in the order of the reply and
    // are not sorted by this number.
    step.markingOrder = static_cast<int>(std::strtol(childText(s, "making_order").c_str(), nullptr, 10));
    step.markingDetail = childText(s, "making_detail");
    step.markingImage = childText(s, "making_images");
    cookbook->stepList.push_back(std::move(step));
  }
  auto tips = element->nodesForXPath("tips-list/tips");
  if (!tips) return -1;
  for (const XmlElement& t : *tips) cookbook->tipList.push_back(t.stringValue());
  return 0;
}

// ---- table ------------------------------------------------------------------------------------------

int ShakeViewController::numberOfRows(kit::TableView&, int) {
  // One row follows the recipes, so ten recipes make eleven rows; an empty list still has one row
  // for its notice.
  return cookbookArray_.empty() ? 1 : static_cast<int>(cookbookArray_.size()) + 1;
}

double ShakeViewController::heightForRow(kit::TableView&, kit::IndexPath ip) {
  // Only the row after the last recipe is tall; the notice of an empty list keeps the normal
  // height.
  return !cookbookArray_.empty() && ip.row == static_cast<int>(cookbookArray_.size()) ? 118 : 44;
}

std::shared_ptr<kit::TableViewCell> ShakeViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
  const int count = static_cast<int>(cookbookArray_.size());
  const bool recipe = ip.row < count;
  // Each kind of row has its own identifier because the arrow, alignment and notice text are set
  // only when a cell is made. With a shared one, a reused cell could show a recipe row with the
  // look of a notice.
  const char* identifier = recipe ? "cell" : count > 0 ? "more" : "emptyCell";
  auto cell = table.dequeueReusableCell(identifier);
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, identifier);
    cell->textLabel().setFont(kit::Font::system(16));
    cell->textLabel().setTextColor(kRowText);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    if (recipe) {
      cell->setAccessoryType(kit::TableViewCellAccessory::DisclosureIndicator);
    } else {
      cell->textLabel().setTextAlignment(kit::TextAlignment::Center);
      cell->textLabel().setText(count > 0 ? kMoreText : kEmptyText);
    }
  }
  // Set on each pass, since a reused cell still holds the name of another recipe.
  if (recipe) cell->textLabel().setText(cookbookArray_[static_cast<std::size_t>(ip.row)].cookbookName);
  return cell;
}

void ShakeViewController::didSelectRow(kit::TableView&, kit::IndexPath ip) {
  // The notice rows can be tapped as well but have no recipe behind them, so they must not reach
  // the lookup below.
  if (cookbookArray_.empty() || ip.row >= static_cast<int>(cookbookArray_.size())) return;
  auto screen = kit::ScreenFactory::make("CookbookDetailViewController");
  // The screen is made by name, so its type is checked here; if it cannot take a recipe, or there
  // is no navigation controller, the tap does nothing.
  auto* detail = dynamic_cast<CookItemScreen*>(screen.get());
  kit::NavigationController* nav = navigationController();
  if (!detail || !nav) return;
  // The recipe is handed over before the push, so the screen has its content by the time it
  // appears.
  detail->setupViewWithCookItem(toCookItem(cookbookArray_[static_cast<std::size_t>(ip.row)]));
  nav->pushViewController(screen, true);
}

void ShakeViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool) {
  // Pulling the list down makes its offset smaller, so letting go at or below the limit lowers the
  // cover. This is checked on release, not while the finger still moves.
  if (scrollView.contentOffset().y <= kPullDownToClose) coverMoveAnimation(kCoverDown);
}
