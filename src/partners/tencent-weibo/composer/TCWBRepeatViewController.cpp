/*
 * Builds the relay screen: an editable text above a small pager, which starts with a video
 * placeholder and gains a page once the post's picture has loaded. Two independent loads feed the
 * pager, the picture straight from its address and the video frame through an engine request that
 * first yields its link. Each text change recounts the words into wordNum_, which also decides
 * whether further typing is allowed. DoneCompose copies the parameters, closes the screen and only
 * then calls the engine, so the post does not depend on this controller.
 */
#include "partners/tencent-weibo/composer/TCWBRepeatViewController.h"

#include <chrono>

#include "kit/Log.h"
#include "kit/Timer.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Orientation.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/tencent-weibo/composer/ComposerTopBar.h"
#include "partners/tencent-weibo/composer/TCWBComposerText.h"
#include "partners/tencent-weibo/composer/TCWBWordCount.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace {

constexpr double kPagerWidth = 182;
constexpr double kPagerHeight = 120;
constexpr int kTypingCut = 340;

// The comparison is case-sensitive and takes only these two schemes; fetch ignores any other
// address, the empty one included.
bool isWebLink(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

}  // namespace

TCWBRepeatViewController::TCWBRepeatViewController(kit::Guarded<TCWBEngine> engine, Parameters parameter)
    : wbEngine_(engine), dictRepeat_(std::move(parameter)) {}

TCWBRepeatViewController::~TCWBRepeatViewController() {
  // Both kinds of work end in callbacks that touch the pager's views, so downloads and engine
  // requests are stopped before the members go away.
  for (const auto& download : downloads_) download->cancel();
  if (TCWBEngine* engine = wbEngine_.get()) engine->cancelSpecifiedDelegateAllRequest(this);
}

unsigned TCWBRepeatViewController::supportedInterfaceOrientations() { return kit::OrientationMask::Portrait; }

void TCWBRepeatViewController::viewDidLoad() {
  if (kit::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
  view().setBackgroundColor(kit::Color::rgb(199, 203, 205));
  buildTopBar();
  const double width = view().bounds().width();
  auto panel = std::make_shared<kit::View>(kit::Rect{10, tcwb::ComposerTopBar::kHeight + 10, width - 20, 150});
  panel->setBackgroundColor(kit::Color::white());
  panel->setCornerRadius(8);
  view().addSubview(panel);
  textView_ = std::make_shared<kit::TextView>(kit::Rect{5, 5, panel->bounds().width() - 10, 120});
  textView_->setFont(kit::Font::system(16));
  textView_->setTextColor(kit::Color::rgb(55, 55, 55));
  textView_->setText(dictRepeat_.content);
  textView_->setDelegate(kit::Guarded<kit::TextViewDelegate>(this, lifeGuard().token()));
  panel->addSubview(textView_);
  viewWordNum_ = std::make_shared<WordsLeftView>(kit::Rect{panel->bounds().width() - 100, 128, 100, 17});
  panel->addSubview(viewWordNum_);
  // Needs both the text view and the counter, so it comes after both; it also gives wordNum_ its
  // first value for the handed-in content.
  refreshCount();
  // Must come before the engine request below, whose handlers use the spinner and the video view
  // made here.
  buildPager();
  if (TCWBEngine* engine = wbEngine_.get())
    engine->getViedoMsg("json", dictRepeat_.videoImageRefURL,
                        TCWBCallbacks::of(
                            this, [this](const kit::Value& reply) { getViedoMiniPicSuccess(reply); },
                            [this](const TCWBError* error) { getViedoMiniPicFaile(error); }));
  noteView_ = std::make_shared<UINoteView>(
      kit::Rect{(width - UINoteView::kSide) / 2, 80, UINoteView::kSide, UINoteView::kSide});
  view().addSubview(noteView_);
}

void TCWBRepeatViewController::buildTopBar() {
  auto top = tcwb::makeComposerTopBar(view().bounds().width(), "Relay", "Relay");
  view().addSubview(top.bar);
  // Cancel needs no member, as its state is never changed after this; sendButton_ is kept because
  // DoneCompose switches it off.
  top.cancel->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { cancelCompose(); });
  sendButton_ = top.send;
  sendButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { DoneCompose(); });
}

void TCWBRepeatViewController::buildPager() {
  const double left = (view().bounds().width() - kPagerWidth) / 2;
  // The border picture reaches 3 points beyond the pager on each side, 188 x 126 around 182 x 120.
  auto frame = std::make_shared<kit::ImageView>(
      kit::Rect{left - 3, tcwb::ComposerTopBar::kHeight + 170, kPagerWidth + 6, kPagerHeight + 6});
  frame->setImage(tcwb::composerPicture("composepic_biankuang.png"));
  view().addSubview(frame);
  scroViewPic_ = std::make_shared<kit::ScrollView>(
      kit::Rect{left, tcwb::ComposerTopBar::kHeight + 173, kPagerWidth, kPagerHeight});
  scroViewPic_->setPagingEnabled(true);
  scroViewPic_->setShowsHorizontalScrollIndicator(false);
  // There is only the video page at first, so scrolling stays off and the page control hidden
  // until showPicture adds the second one.
  scroViewPic_->setScrollEnabled(false);
  scroViewPic_->setContentSize({kPagerWidth, kPagerHeight});
  scroViewPic_->setDelegate(kit::Guarded<kit::ScrollViewDelegate>(this, lifeGuard().token()));
  view().addSubview(scroViewPic_);
  videoImage_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, kPagerWidth, kPagerHeight});
  videoImage_->setImage(tcwb::composerPicture("composevideo_pic.png"));
  videoImage_->setBackgroundColor(kit::Color::rgb(60, 60, 60));
  scroViewPic_->addSubview(videoImage_);
  playIcon_ = std::make_shared<kit::ImageView>(kit::Rect{(kPagerWidth - 43) / 2, (kPagerHeight - 43) / 2, 43, 43});
  playIcon_->setImage(tcwb::composerPicture("repeatVideoStarticon.png"));
  // The play icon stays hidden over the placeholder and appears only with a real preview frame.
  playIcon_->setHidden(true);
  playIcon_->setUserInteractionEnabled(false);
  videoImage_->addSubview(playIcon_);
  spinner_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  spinner_->setFrame({(kPagerWidth - 20) / 2, (kPagerHeight - 20) / 2, 20, 20});
  spinner_->setHidesWhenStopped(true);
  videoImage_->addSubview(spinner_);
  spinner_->startAnimating();
  pageControl_ =
      std::make_shared<kit::PageControl>(kit::Rect{left, tcwb::ComposerTopBar::kHeight + 296, kPagerWidth, 20});
  pageControl_->setNumberOfPages(2);
  pageControl_->setHidden(true);
  view().addSubview(pageControl_);
  // Started last, since showPicture works on the scroll view, the video view and the page control
  // made above.
  fetch(dictRepeat_.imageRefURL, [this](const kit::Image& image) { showPicture(image); });
}

// Shared by the post's picture and the video frame. A status other than 200 or data that does not
// decode ends quietly, and the pager stays as it was. The deadline and the size limit bound how
// long and how much a server can send.
void TCWBRepeatViewController::fetch(const std::string& url, std::function<void(const kit::Image&)> shown) {
  if (!isWebLink(url)) return;
  auto request = kit::HttpRequest::create(url);
  request->setCarriesNoSecret(true);  // the post's picture, named by the network: no token in it
  request->setDeadline(std::chrono::seconds(tencentweibo::settings::requestDeadlineSeconds.integer()));
  request->setMaxBodyBytes(kPartnerMaxReplyBytes);
  request->onFinished = [shown](kit::HttpRequest& done) {
    if (done.responseStatusCode() != 200) return;
    if (auto image = kit::Image::decode(done.responseData())) shown(*image);
  };
  // Kept so that the destructor can cancel it.
  downloads_.push_back(request);
  request->start(lifeGuard());
}

// The picture takes the first page; the video frame moves to the second.
void TCWBRepeatViewController::showPicture(const kit::Image& image) {
  pictureView_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, kPagerWidth, kPagerHeight});
  pictureView_->setImage(image);
  pictureView_->setContentMode(kit::ContentMode::ScaleAspectFit);
  scroViewPic_->addSubview(pictureView_);
  // With pages 182 points wide, the video goes to x 182 and the content becomes 364 wide, which is
  // what makes paging possible.
  videoImage_->setFrame({kPagerWidth, 0, kPagerWidth, kPagerHeight});
  scroViewPic_->setContentSize({2 * kPagerWidth, kPagerHeight});
  scroViewPic_->setScrollEnabled(true);
  pageControl_->setHidden(false);
}

void TCWBRepeatViewController::getViedoMiniPicSuccess(const kit::Value& reply) {
  // Stopped before the checks, so the spinner ends on every path, even when no frame follows.
  spinner_->stopAnimating();
  const kit::Value* data = reply.find("data");
  if (!data || data->isNull()) return;
  const kit::Value* minipic = data->find("minipic");
  if (!minipic || minipic->isNull()) return;  // the video has no preview frame
  const std::string* link = minipic->asString();
  // A "minipic" that is present but empty or no string is treated as an error and reported after
  // 1.5 seconds, while a missing or null one simply leaves the placeholder.
  if (!link || link->empty()) {
    kit::callAfter(lifeGuard(), std::chrono::milliseconds(1500), [this] { showNoteView(kNetworkError); });
    return;
  }
  // The icon is shown together with the frame, so a failed download leaves the plain placeholder.
  fetch(*link, [this](const kit::Image& image) {
    videoImage_->setImage(image);
    playIcon_->setHidden(false);
  });
}

// The pager keeps its placeholder, and the text can still be edited and relayed; the user only
// gets a note.
void TCWBRepeatViewController::getViedoMiniPicFaile(const TCWBError* error) {
  kit::log(kit::LogLevel::Info, "error = %s", error ? error->description.c_str() : "(none)");
  spinner_->stopAnimating();
  kit::callAfter(lifeGuard(), std::chrono::milliseconds(1500), [this] { showNoteView(kTimedOut); });
}

void TCWBRepeatViewController::textViewDidChange(kit::TextView& view) {
  if (&view == textView_.get()) refreshCount();
}

void TCWBRepeatViewController::refreshCount() {
  const int count = tcwb::calcStrWordCount(textView_->text());
  if (count > kTypingCut) textView_->setText(tcwb::firstCharacters(textView_->text(), kTypingCut));
  wordNum_ = tcwb::kWordLimit - count;
  viewWordNum_->setWordsNum(wordNum_);
}

// At exactly the limit, typing stops; deleting still works.
bool TCWBRepeatViewController::textViewShouldChangeText(kit::TextView&, std::size_t, std::size_t length,
                                                        const std::string&) {
  // `length` is the number of characters being replaced, so 0 is a pure insertion. With wordNum_
  // at 0, typing a letter is refused, while deleting or overwriting a selection passes. A text
  // already over the limit has a negative wordNum_ and can still be edited; DoneCompose catches
  // it.
  return wordNum_ != 0 || length != 0;
}

void TCWBRepeatViewController::scrollViewDidEndDecelerating(kit::ScrollView& view) {
  // Offset divided by page width gives the page: 0 / 182 is 0 and 182 / 182 is 1.
  pageControl_->setCurrentPage(static_cast<int>(view.contentOffset().x / view.bounds().width()));
}

void TCWBRepeatViewController::DoneCompose() {
  // Checked before the button is switched off, so Relay still works after the user has shortened
  // the text.
  if (tcwb::calcStrWordCount(textView_->text()) > tcwb::kWordLimit) {
    showOverLimitSheet();
    return;
  }
  TCWBEngine* engine = wbEngine_.get();
  if (!engine) return;
  sendButton_->setEnabled(false);
  // Closing the screen may release this object, so the callbacks, the text and the parameters are
  // copied first and only the copies are used afterwards. An empty text is replaced by kEmptyText.
  const TCWBPostCallbacks callbacks = dictRepeat_.callbacks;
  const std::string text = textView_->text().empty() ? std::string(kEmptyText) : textView_->text();
  const Parameters sent = dictRepeat_;
  closeComposer();
  // Called before the engine gets the post, so the caller hears of the start before any outcome.
  callbacks.postStarted();
  engine->repeatMsg("json", text, std::nullopt, std::nullopt, std::nullopt, sent.imageRefURL, sent.videoImageRefURL,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    {{"appfrom", std::string("ios-sdk-2.0-publish")}}, callbacks.post);
}

void TCWBRepeatViewController::showOverLimitSheet() {
  auto sheet = kit::ActionSheet::make("抱歉, 每条广播字数上限为140字!", {}, "取消", {}, {"清除超出文字"});
  sheet->onClick = [token = lifeGuard().token(), this](kit::ActionSheet&, int index) {
    // The token guards against a sheet that outlives the composer; only index 0, the button that
    // cuts the text, changes anything.
    if (!token.alive() || index != 0) return;
    textView_->setText(tcwb::getSubString(textView_->text(), tcwb::kWordLimit));
    // Recounting also renews wordNum_, on which textViewShouldChangeText relies.
    refreshCount();
  };
  sheet->showInView(&view());
}

void TCWBRepeatViewController::cancelCompose() { closeComposer(); }

void TCWBRepeatViewController::showNoteView(const std::string& text) {
  noteView_->setNoteText(text);
  noteView_->showNoteView();
}

void TCWBRepeatViewController::closeComposer() {
  // Dismisses the surrounding navigation controller if there is one, as that is what was
  // presented, and does nothing when nothing was.
  kit::ViewController* shown =
      navigationController() ? static_cast<kit::ViewController*>(navigationController()) : this;
  if (shown->presentingViewController()) shown->dismissViewController(true);
}
