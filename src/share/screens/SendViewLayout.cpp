// The share screen's two layouts: the phone's full screen under its navigation bar, and the tablet's
// 540 x 550 popover. Both hold the same parts: the text box, the mention button with the line naming
// the friends mentioned, the "分享至" label,
// the paging strip of five network buttons with its page control, the send button and the picture.

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pictures.h"
#include "share/screens/SendViewController.h"
#include "ui/MyBarButtonItem.h"

namespace {

const kit::Color kLabelRed = kit::Color::rgb(212, 67, 85);

}  // namespace

// The sizes that differ between the two layouts.
struct SendLayout {
  kit::Rect root;
  kit::Rect textBox, textView, textBoxBottom, atFriends, mentions;
  const char* textBoxImage;
  const char* atFriendsImage;
  const char* atFriendsPressedImage;
  double textFont;
  kit::Rect label;
  double labelFont;
  kit::Rect strip;
  kit::Size networkButton;
  double networkTop;
  kit::Rect pageControl;
  const char* pageImage;
  const char* currentPageImage;
  kit::Rect sendButton;
  const char* sendImage;
  const char* sendPressedImage;
  kit::Rect picture;
};

namespace {

const SendLayout kPhone{
    .root = {0, 0, 320, 416},
    .textBox = {10, 10, 300, 120},
    .textView = {15, 15, 290, 110},
    .textBoxBottom = {10, 130, 300, 34},
    .atFriends = {268, 132, 30, 30},
    .mentions = {16, 132, 248, 30},
    .textBoxImage = "text_input_bg.png",
    .atFriendsImage = "atfriends.png",
    .atFriendsPressedImage = "atfriends_over.png",
    .textFont = 15,
    .label = {10, 172, 100, 24},
    .labelFont = 17,
    .strip = {0, 200, 320, 75},
    .networkButton = {91, 35},
    .networkTop = 15,
    .pageControl = {0, 277, 320, 20},
    .pageImage = "pageDot.png",
    .currentPageImage = "currentPageDot.png",
    .sendButton = {35, 305, 250, 31},
    .sendImage = "sendblog.png",
    .sendPressedImage = "sendblog-highlighted.png",
    .picture = {130, 346, 60, 60},
};

const SendLayout kPad{
    .root = {0, 0, 540, 550},
    .textBox = {20, 20, 500, 160},
    .textView = {30, 28, 480, 140},
    .textBoxBottom = {20, 180, 500, 44},
    .atFriends = {468, 184, 40, 36},
    .mentions = {28, 184, 436, 36},
    .textBoxImage = "text_input_bg_ipad.png",
    .atFriendsImage = "atfriends_ipad.png",
    .atFriendsPressedImage = "atfriends_over_ipad.png",
    .textFont = 18,
    .label = {20, 234, 140, 30},
    .labelFont = 22,
    .strip = {0, 270, 540, 120},
    .networkButton = {142, 50},
    .networkTop = 35,
    .pageControl = {0, 392, 540, 24},
    // The tablet's page control shows its pictures the other way round from the phone's.
    .pageImage = "currentPageDot_ipad.png",
    .currentPageImage = "pageDot_ipad.png",
    .sendButton = {165, 428, 210, 40},
    .sendImage = "sendblog_ipad.png",
    .sendPressedImage = "sendblog_over_ipad.png",
    .picture = {20, 478, 60, 60},
};

std::shared_ptr<kit::ImageView> picture(const kit::Rect& frame, const char* name) {
  auto view = std::make_shared<kit::ImageView>(frame);
  view->setImage(kit::imageNamed(name));
  return view;
}

std::shared_ptr<kit::Button> imageButton(const kit::Rect& frame, const char* image, const char* pressed) {
  auto button = std::make_shared<kit::Button>(frame);
  button->setImage(kit::imageNamed(image));
  if (pressed) button->setImage(kit::imageNamed(pressed), kit::ControlState::Highlighted);
  return button;
}

}  // namespace

// The parts both layouts share, sized by `l`.
void SendViewController::buildView(const SendLayout& l, std::function<void()> close) {
  auto root = std::make_shared<kit::View>(l.root);
  root->setBackgroundColor(kit::Color::grey(250 / 255.0));
  setView(root);
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::create(kit::imageNamed("pop_close.png"),
                                                                kit::imageNamed("pop_close_over.png"), std::nullopt,
                                                                {44, 44}, lifeGuard(), std::move(close)));

  root->addSubview(picture(l.textBox, l.textBoxImage));
  root->addSubview(picture(l.textBoxBottom, "text_input_bg_bottom.png"));
  textView_ = std::make_shared<kit::TextView>(l.textView);
  textView_->setFont(kit::Font::system(l.textFont));
  textView_->setTextColor(kit::Color::grey(0.6));
  textView_->setBackgroundColor(kit::Color::clear());
  textView_->setDelegate(this);
  // The box is drawn larger than the text (its frame, the band below where the mention line sits):
  // a click anywhere on it is the text's, as in a desktop text box. The @ button on the band is a
  // control of its own drawn as one, and keeps its area.
  textView_->setDrawnBox(l.textBox.united(l.textBoxBottom));
  root->addSubview(textView_);
  atFriendsButton_ = imageButton(l.atFriends, l.atFriendsImage, l.atFriendsPressedImage);
  root->addSubview(atFriendsButton_);
  mentionsLabel_ = std::make_shared<kit::Label>(l.mentions);
  mentionsLabel_->setFont(kit::Font::system(l.textFont - 3));
  mentionsLabel_->setTextColor(kit::Color::grey(0.4));
  mentionsLabel_->setBackgroundColor(kit::Color::clear());
  mentionsLabel_->setLineBreakMode(kit::LineBreakMode::TailTruncation);
  mentionsLabel_->setHidden(true);
  root->addSubview(mentionsLabel_);

  auto label = std::make_shared<kit::Label>(l.label);
  label->setText("分享至");
  label->setFont(kit::Font::system(l.labelFont));
  label->setTextColor(kLabelRed);
  label->setBackgroundColor(kit::Color::clear());
  root->addSubview(label);

  strip_ = std::make_shared<kit::ScrollView>(l.strip);
  strip_->setPagingEnabled(true);
  strip_->setBackgroundColor(kit::Color::grey(240 / 255.0));
  strip_->setShowsHorizontalScrollIndicator(false);
  strip_->setShowsVerticalScrollIndicator(false);
  strip_->setDelegate(this);
  root->addSubview(strip_);
  pageControl_ = std::make_shared<kit::PageControl>(l.pageControl);
  pageControl_->setNumberOfPages(2);
  pageControl_->setPageIndicatorImage(kit::imageNamed(l.pageImage));
  pageControl_->setCurrentPageIndicatorImage(kit::imageNamed(l.currentPageImage));
  // A tap on the dots turns the strip to the dot's page, as a swipe does.
  pageControl_->addAction(kit::ControlEvent::ValueChanged, lifeGuard(), [this](kit::Control&) {
    strip_->setContentOffset({strip_->frame().width() * pageControl_->currentPage(), 0}, true);
  });
  root->addSubview(pageControl_);

  sendButton_ = imageButton(l.sendButton, l.sendImage, l.sendPressedImage);
  sendButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { sendBtnAction(); });
  root->addSubview(sendButton_);
  pictureView_ = std::make_shared<kit::ImageView>(l.picture);
  pictureView_->setHidden(true);
  root->addSubview(pictureView_);
}

void SendViewController::viewForPhone() {
  buildView(kPhone, [this] { popToRootView(); });
  view().setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  // Two pages, each third of a page holding one network (the second page's last third stays empty).
  const double page = kPhone.strip.width();
  strip_->setContentSize({page * 2, kPhone.strip.height()});
  const double third = page / 3;
  const double inset = (third - kPhone.networkButton.width) / 2;
  addNetworkButtons(kPhone.networkButton, kPhone.networkTop,
                    {inset, third + inset, 2 * third + inset, page + inset, page + third + inset});
}

void SendViewController::viewForPad() {
  buildView(kPad, [this] { padClose(); });
  strip_->setContentSize({1080, kPad.strip.height()});
  addNetworkButtons(kPad.networkButton, kPad.networkTop, {19, 199, 379, 559, 739});
}

// Lays the five network buttons along the strip in the order the user sees them: the community,
// Sina Weibo, Tencent Weibo, WeChat, QQ Zone.
void SendViewController::addNetworkButtons(kit::Size size, double top, const std::vector<double>& lefts) {
  struct Slot {
    int index;
    void (SendViewController::*action)();
  };
  static constexpr Slot kOrder[5] = {{kVanu, &SendViewController::VANUBtnAction},
                                     {kSina, &SendViewController::sinaBtnAction},
                                     {kTencent, &SendViewController::qqBtnAction},
                                     {kWeixin, &SendViewController::weixinBtnAction},
                                     {kQZone, &SendViewController::qqZoneBtnAction}};
  networkButtons_.assign(5, nullptr);
  for (std::size_t i = 0; i < 5; ++i) {
    auto button = std::make_shared<kit::Button>(kit::Rect{lefts[i], top, size.width, size.height});
    const auto action = kOrder[i].action;
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                      [this, action](kit::Control&) { (this->*action)(); });
    strip_->addSubview(button);
    networkButtons_[static_cast<std::size_t>(kOrder[i].index)] = std::move(button);
  }
}
