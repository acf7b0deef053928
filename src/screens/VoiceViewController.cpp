/*
 * Runs voice search: a speak button, a cloud of suggested keywords and the shared recognition
 * dialog. The constructor picks the suggestions, loadView makes the button, and viewDidLoad adds
 * the rest and on the phone starts listening at once. Results arrive in onResult; the phone pushes
 * a list screen, while the tablet lays its result panel over this view. From viewDidLoad on, a
 * non-null resultPanel_ is what tells the other methods that they run on the tablet. The dialog is
 * borrowed on each appearance and released on disappearing, as other screens use it too.
 */
#include "screens/VoiceViewController.h"

#include <cstdio>
#include <random>

#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "model/DateStr.h"
#include "screens/SearchCookListViewController.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceResultViewController.h"
#include "store/KeywordDataBase.h"
#include "ui/MyBarButtonItem.h"
#include "ui/PTTabBarController.h"

namespace {

// The suggestion cloud's measures: lines from (startX, startY), a new line when a word would pass
// rightLimit, each line centred in the room startX leaves on both sides.
struct CloudLayout {
  double startX, startY, gap, lineStep, rightLimit, fontSize;
};
// rightLimit is the view's width less startX on both sides: 320 - 2 * 20 = 280 here and 540 - 2 *
// 60 = 420 for the tablet. The centring relies on this.
constexpr CloudLayout kPhoneCloud{20, 45, 10, 28, 280, 14};
constexpr CloudLayout kTabletCloud{60, 120, 25, 20, 420, 20};
const kit::Rect kSpeakButtonFrame{110, 300, 100, 100};
// Tablet panel: a halo 10 points wider all round, the title bar, the dialog centred, the speak
// button under the dialog.
constexpr double kTabletSide = 540;
constexpr double kTabletHaloMargin = 10;
const kit::Point kTabletDialogCentre{270, 270};
const kit::Rect kTabletSpeakButtonFrame{205, 380, 130, 130};

const CloudLayout& cloudLayout() { return kit::Device::isTablet() ? kTabletCloud : kPhoneCloud; }

// Shifts a finished line as a block. It expects the first button at startX and measures from its
// left edge to the right edge of the last. On the phone, two buttons at 20 and 82, each 52 wide,
// make a line of 114; the offset is (280 - 114) / 2 = 83, so it runs from 103 to 217 with 103
// points free on both sides of 320. A line wider than rightLimit gets a negative offset and moves
// left.
void alignButtonArrayToCenter(const std::vector<std::shared_ptr<kit::Button>>& line, double rightLimit) {
  // Happens when the very first word is too wide and starts a new line before any button was
  // placed.
  if (line.empty()) return;
  const double left = line.front()->frame().origin.x;
  const kit::Rect last = line.back()->frame();
  const double offset = std::trunc((rightLimit - (last.origin.x + last.size.width - left)) / 2);
  for (const auto& button : line) {
    kit::Rect f = button->frame();
    f.origin.x += offset;
    button->setFrame(f);
  }
}

}  // namespace

// Opens the results for a keyword and records it in the history; the voice screen and the phrase
// list both use it. The keyword and the hidden tab bar are set before the push. Without a
// navigation controller nothing opens but the keyword is still recorded, and a null history skips
// the recording.
void openVoiceKeyword(kit::ViewController& from, ShopRecordDao* history, const std::string& keyword) {
  auto results = std::make_shared<SearchCookListViewController>("CookbookListViewController");
  results->setupWithKeyword(keyword);
  if (auto* tabs = PTTabBarController::of(from)) tabs->setHidesBottomBarWhenPushed(true);
  if (auto* nav = from.navigationController()) nav->pushViewController(results, true);
  // The store binds the keyword, so quotes in it are stored as they are; a keyword already in the
  // history is refused by the store and changes nothing.
  if (history) history->addSearchRecord(keyword, DateStr::dateTimeNow("yyyy-MM-dd"));
}

VoiceViewController::VoiceViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {
  // A keyword store that gives no value counts as an empty list, and the screen then has no
  // suggestions.
  const auto words = KeywordDataBase::all_yuyin_keyword().value_or(std::vector<std::string>{});
  // One generator serves all instances and is seeded once, at the first construction.
  static std::mt19937 random{std::random_device{}()};
  hotKeywords_ = pickSuggestions(words, kit::Device::isTablet() ? kMaxSuggestionsTablet : kMaxSuggestions,
                                 [] { return static_cast<unsigned>(random()); });
}

VoiceViewController::~VoiceViewController() {
  // Leaves the dialog alone if another screen has become its delegate.
  if (recognize_ && recognize_->delegate().get() == this) recognize_->setDelegate(nullptr);
}

// Makes a fixed number of draws and does not repeat one that hits a word already picked, so the
// result may be shorter than draws. With three words and the random values 3, 1, 4, 0 the indexes
// are 0, 1, 1, 0, and four draws give two words.
std::vector<std::string> VoiceViewController::pickSuggestions(const std::vector<std::string>& words, int draws,
                                                              const std::function<unsigned()>& random) {
  std::vector<std::string> picked;
  // Also keeps the remainder below from dividing by zero.
  if (words.empty()) return picked;
  for (int i = 0; i < draws; ++i) {
    const std::string& word = words[random() % words.size()];
    if (std::find(picked.begin(), picked.end(), word) == picked.end()) picked.push_back(word);
  }
  return picked;
}

void VoiceViewController::loadView() {
  const bool tablet = kit::Device::isTablet();
  auto root =
      std::make_shared<kit::View>(tablet ? kit::Rect{0, 0, kTabletSide, kTabletSide} : kit::Rect{0, 0, 320, 416});
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  // Either frame is centred across its view: 110 + 100 + 110 = 320 and 205 + 130 + 205 = 540.
  button_ = std::make_shared<kit::Button>(tablet ? kTabletSpeakButtonFrame : kSpeakButtonFrame);
  button_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { start(); });
  root->addSubview(button_);
  setView(root);
}

void VoiceViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(true);
}

void VoiceViewController::viewDidLoad() {
  // Set first, because addTabletFrames copies this colour to the panel's face.
  view().setBackgroundColor(kit::Color::grey(250 / 255.0));
  initShopRecordDao();
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("语音搜索")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  // One back key, one step: the listening dialog first, the screen at a later press.
  kit::keys::onBackKeyWhile(
      *this, [this] { return dialogShown(); }, [this] { cancelDialog(); });
  const bool tablet = kit::Device::isTablet();
  // Built before the dialog is added, as the face covers the whole view and would hide what was
  // added earlier.
  if (tablet) buildTabletPanel();
  button_->setImage(kit::imageNamed(tablet ? "start_voice_ipad.png" : "start_voice.png"), kit::ControlState::Normal);
  button_->setImage(kit::imageNamed(tablet ? "start_voice_ipad_over.png" : "start_voice_over.png"),
                    kit::ControlState::Highlighted);
  recognize_ = VoiceRecognize::sharedRecognize();
  // The delegate is in place before the phone's start below, so that attempt reports to this
  // screen.
  recognize_->setDelegate(kit::Guarded<VoiceRecognizeControlDelegate>(this));
  view().addSubview(recognize_);
  // The phone listens at once; the tablet panel waits for its speak button.
  if (tablet)
    recognize_->setCenter(kTabletDialogCentre);
  else
    recognize_->start();
  addHotkeywordsToView();
}

void VoiceViewController::addTabletFrames() {
  view().setCornerRadius(10);
  // The halo reaches 10 points outside the view and would be cut off by clipping.
  view().setClipsToBounds(false);
  auto halo =
      std::make_shared<kit::View>(kit::Rect{-kTabletHaloMargin, -kTabletHaloMargin, kTabletSide + 2 * kTabletHaloMargin,
                                            kTabletSide + 2 * kTabletHaloMargin});
  halo->setBackgroundColor(kit::Color::grey(187 / 255.0).withAlpha(0.7));
  halo->setCornerRadius(18);
  view().addSubview(halo);
  auto face = std::make_shared<kit::View>(kit::Rect{0, 0, kTabletSide, kTabletSide});
  face->setBackgroundColor(view().backgroundColor());
  face->setCornerRadius(9);
  face->addSubview(VoiceTabletPanel::titleBar(44));
  view().addSubview(face);
  // The button was added in loadView, so the halo and the face now lie above it.
  view().bringSubviewToFront(button_.get());
}

void VoiceViewController::buildTabletPanel() {
  addTabletFrames();
  // The panel may be held after this screen is gone: its buttons reach the screen only while it lives.
  const kit::LifeToken token = lifeGuard().token();
  resultPanel_ = std::make_shared<VoiceTabletPanel>(
      [this, token] {
        if (token.alive()) speakMoreTime();
      },
      [this, token] {
        if (token.alive()) cancelToSpeak();
      });
}

void VoiceViewController::viewDidAppear(bool animated) {
  kit::ViewController::viewDidAppear(animated);
  if (!recognize_) return;
  // Takes the dialog back after another screen has used it or viewDidDisappear has detached it.
  view().addSubview(recognize_);
  recognize_->setDelegate(kit::Guarded<VoiceRecognizeControlDelegate>(this));
}

void VoiceViewController::viewDidDisappear(bool animated) {
  kit::ViewController::viewDidDisappear(animated);
  if (!recognize_) return;
  // A screen that is gone hears nothing more: the attempt is cancelled and the dialog let go.
  recognize_->cancel();
  // When the phrase list has been pushed, its viewDidLoad may already have moved the dialog into
  // its table. Both checks here then fail and the dialog stays with the new screen.
  if (recognize_->superview() == &view() || (resultPanel_ && recognize_->superview() == resultPanel_.get()))
    recognize_->removeFromSuperview();
  if (recognize_->delegate().get() == this) recognize_->setDelegate(nullptr);
}

void VoiceViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void VoiceViewController::start() {
  if (!recognize_) return;
  // On the tablet, speakMoreTime may have left the dialog inside the result panel. It is brought
  // back to this view, or it would not show once that panel is removed.
  if (resultPanel_ && recognize_->superview() != &view()) {
    view().addSubview(recognize_);
    recognize_->setCenter(kTabletDialogCentre);
  }
  recognize_->start();
}

void VoiceViewController::speakMoreTime() {
  if (!recognize_ || !resultPanel_) return;
  // The panel lies over this view, so the dialog must be its child to appear above the phrases.
  // Its centre stays right, since both are 540 squares and the panel starts at 0, 0.
  if (recognize_->superview() != resultPanel_.get()) resultPanel_->addSubview(recognize_);
  recognize_->start();
}

bool VoiceViewController::dialogShown() const { return recognize_ && recognize_->isShownInWindow(); }

void VoiceViewController::cancelDialog() {
  if (recognize_) recognize_->cancel();
}

void VoiceViewController::cancelToSpeak() {
  // Only taken off the view: the panel object is kept and shown again by the next result.
  if (resultPanel_) resultPanel_->removeFromSuperview();
  if (recognize_) recognize_->cancel();
}

void VoiceViewController::initShopRecordDao() {
  shopRecord_ = std::make_unique<ShopRecordDao>();
  shopRecord_->createDatabase();  // a store that does not open leaves the history alone
}

void VoiceViewController::onResult(VoiceRecognizeControl& dialog, const RecognitionResultList& result) {
  std::vector<std::string> phrases = VoiceRecognize::phrasesOf(result);
  // Nothing to search for: the dialog says no result matched and offers to speak again, where an
  // empty list would say nothing.
  if (phrases.empty()) return dialog.resultsUnusable();
  if (resultPanel_) {
    resultPanel_->setPhrases(std::move(phrases));
    // Added last, so the panel covers the speak button and the suggestions.
    view().addSubview(resultPanel_);
    return;
  }
  auto list = std::make_shared<VoiceResultViewController>();
  list->setResultArray(std::move(phrases));
  if (auto* nav = navigationController()) nav->pushViewController(list, true);
}

void VoiceViewController::onRecognizeEnd(VoiceRecognizeControl&, int) { std::puts("识别结束"); }

// index is the tag of the tapped button, which addHotkeywordsToView sets to the keyword's position
// in hotKeywords_.
void VoiceViewController::hotKeywordAction(int index) {
  if (index < 0 || index >= static_cast<int>(hotKeywords_.size())) return;
  const std::string& keyword = hotKeywords_[static_cast<std::size_t>(index)];
  // On the tablet the search screen that hosts this panel searches, and closes the panel.
  if (resultPanel_)
    kit::NotificationCenter::defaultCenter().post(VoiceTabletPanel::kVoiceResultNotification, keyword);
  else
    cookSearchByKeyword(keyword);
}

void VoiceViewController::cookSearchByKeyword(const std::string& keyword) {
  openVoiceKeyword(*this, shopRecord_.get(), keyword);
}

// Places the buttons left to right and centres each line once it is complete. On the phone, words
// measuring 42 go to x 20, 82, 144 and 206; a fifth would end at 268 + 42 = 310, past 280, so it
// starts the next line at y 83. The titles must be set beforehand, as they are what is measured.
void VoiceViewController::layoutSuggestions(std::vector<std::shared_ptr<kit::Button>>& buttons) {
  const CloudLayout& cloud = cloudLayout();
  const kit::Font font = kit::Font::system(cloud.fontSize);
  double x = cloud.startX, y = cloud.startY;
  std::vector<std::shared_ptr<kit::Button>> line;
  for (auto& button : buttons) {
    const double w = kit::measureText(button->titleForState(kit::ControlState::Normal), font).width;
    const bool newLine = x + w > cloud.rightLimit;
    if (newLine) {
      y += cloud.gap + cloud.lineStep;
      x = cloud.startX;
    }
    // The button is 10 wider than its text, 5 on each side. The line test leaves this out, so
    // before centring a button may reach up to 10 points past rightLimit.
    button->setFrame({x, y, w + 10, 28});
    button->titleLabel().setFrame({5, 0, w, 28});
    if (newLine) {
      // The new button is not in line yet, so only the finished line is shifted.
      alignButtonArrayToCenter(line, cloud.rightLimit);
      line.clear();
    }
    line.push_back(button);
    // Leaves 2 * gap - 10 points between neighbouring buttons: 10 on the phone, 40 on the tablet.
    x += w + 2 * cloud.gap;
  }
  // The last line has no following word to trigger its centring.
  alignButtonArrayToCenter(line, cloud.rightLimit);
}

void VoiceViewController::addHotkeywordsToView() {
  if (hotKeywords_.empty()) return;
  std::vector<std::shared_ptr<kit::Button>> buttons;
  for (std::size_t i = 0; i < hotKeywords_.size(); ++i) {
    auto button = std::make_shared<kit::Button>(kit::Rect{});
    button->setTag(static_cast<int>(i));
    button->setTitle(hotKeywords_[i]);
    // Must be the font layoutSuggestions measures with, or the widths would not fit the titles.
    button->titleLabel().setFont(kit::Font::system(cloudLayout().fontSize));
    button->titleLabel().setLineBreakMode(kit::LineBreakMode::TailTruncation);
    button->setTitleColor(kit::Color::grey(0.6));
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                      [this](kit::Control& sender) { hotKeywordAction(sender.tag()); });
    buttons.push_back(button);
  }
  layoutSuggestions(buttons);
  for (auto& button : buttons) view().addSubview(button);
  // The dialog stays above the suggestions.
  if (recognize_ && recognize_->superview() == &view()) view().bringSubviewToFront(recognize_.get());
}
