/*
 * Builds the dialog's content and keeps it in step with typing, touches and the screen's
 * orientation. The constructor creates the subviews without frames, and layoutSubviews() places
 * them by one of two fixed layouts. setDialogModel() copies the caption and photo in; from then on
 * the editor's changes reach the counter through the delegate calls, and the buttons hand their
 * taps to the model. An edited caption stays in the editor until the model reads it in upload().
 */
#include "partners/renren/ROPublishPhotoInternal.h"

#include <cstdio>

#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"
#include "partners/renren/ROGlobalStyle.h"
#include "partners/renren/ROPublishPhotoDialogModel.h"

namespace {

std::shared_ptr<kit::ImageView> pictureView(const char* name, kit::ContentMode mode) {
  auto view = std::make_shared<kit::ImageView>(kit::imageNamed(name));
  view->setContentMode(mode);
  return view;
}

}  // namespace

// The order of addSubview() is the drawing order: the bar, the photo frame and the input frame go
// in before the content they lie under, while the head frame goes in last to lie over the head
// picture.
ROPublishPhotoInternal::ROPublishPhotoInternal(const kit::Rect& frame) : kit::View(frame) {
  setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  setBackgroundColor(ROGlobalStyle::renrenPageColor());
  optionBackgroundView_ = pictureView("bottom-bar.png", kit::ContentMode::ScaleToFill);
  addSubview(optionBackgroundView_);
  userNameLabel_ = std::make_shared<kit::Label>();
  userNameLabel_->setFont(kit::Font::system(18));
  userNameLabel_->setBackgroundColor(kit::Color::clear());
  addSubview(userNameLabel_);
  headImageView_ = std::make_shared<ROImageView>();
  addSubview(headImageView_);
  photoBackgroundView_ = pictureView("photo-frame.png", kit::ContentMode::ScaleToFill);
  addSubview(photoBackgroundView_);
  photoImageView_ = std::make_shared<kit::ImageView>();
  photoImageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
  addSubview(photoImageView_);
  captionBackgroundView_ = pictureView("input-frame.png", kit::ContentMode::ScaleToFill);
  addSubview(captionBackgroundView_);
  captionTextView_ = std::make_shared<kit::TextView>();
  captionTextView_->setDelegate(this);
  captionTextView_->setBackgroundColor(kit::Color::clear());
  captionTextView_->setFont(kit::Font::system(14));
  addSubview(captionTextView_);
  uploadButton_ = makeButton("上传");
  // The action captures a raw this, so it is registered with the view's life guard. The model is
  // tested at each tap because it may be gone by then.
  uploadButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) {
    if (dialogModel_) dialogModel_->upload();
  });
  cancelButton_ = makeButton("取消");
  cancelButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) {
    if (dialogModel_) dialogModel_->cancel();
  });
  captionLimitLabel_ = std::make_shared<kit::Label>();
  captionLimitLabel_->setBackgroundColor(kit::Color::clear());
  captionLimitLabel_->setFont(kit::Font::system(12));
  captionLimitLabel_->setTextColor(kit::Color::darkGrey());
  captionLimitLabel_->setTextAlignment(kit::TextAlignment::Right);
  addSubview(captionLimitLabel_);
  headBackgroundView_ = pictureView("head-frame.png", kit::ContentMode::ScaleToFill);
  addSubview(headBackgroundView_);
}

ROPublishPhotoInternal::~ROPublishPhotoInternal() { dialogModel_ = nullptr; }

std::shared_ptr<kit::Button> ROPublishPhotoInternal::makeButton(const std::string& title) {
  auto button = std::make_shared<kit::Button>();
  button->setTitle(title);
  button->titleLabel().setFont(kit::Font::system(15));
  button->setBackgroundImage(kit::imageNamed("small-button-normal.png"));
  addSubview(button);
  return button;
}

// Null only detaches: the caption and photo on show stay as they are. The counter is updated last
// because it takes its length from the editor.
void ROPublishPhotoInternal::setDialogModel(ROPublishPhotoDialogModel* model) {
  dialogModel_ = model;
  if (!model) return;
  captionTextView_->setText(model->caption());
  photoImageView_->setImage(model->photo());
  setCaptionLimitTips();
}

// At most 20 digits, "/140" and the end mark make 25 characters, so the buffer holds any 64-bit
// length. The text spells the limit out and must change along with kCaptionLimit. At 140 the
// counter is still grey, at 141 it is red.
void ROPublishPhotoInternal::setCaptionLimitTips() {
  const std::size_t length = captionTextView_->utf16Length();
  char text[32];
  std::snprintf(text, sizeof text, "%zu/140", length);
  captionLimitLabel_->setText(text);
  captionLimitLabel_->setTextColor(length > kCaptionLimit ? kit::Color::red() : kit::Color::darkGrey());
}

bool ROPublishPhotoInternal::textViewShouldBeginEditing(kit::TextView&) {
  isKeywordHidden_ = false;
  return true;
}

void ROPublishPhotoInternal::textViewDidBeginEditing(kit::TextView&) { isKeywordHidden_ = false; }

bool ROPublishPhotoInternal::textViewShouldEndEditing(kit::TextView&) { return true; }

// Scrolls back to the top so that the caption shows from its beginning once editing is over.
void ROPublishPhotoInternal::textViewDidEndEditing(kit::TextView& editor) {
  isKeywordHidden_ = true;
  editor.setContentOffset({0, 0});
}

void ROPublishPhotoInternal::textViewDidChange(kit::TextView&) { setCaptionLimitTips(); }

void ROPublishPhotoInternal::touchesBegan(const kit::Touch& touch) {
  kit::View::touchesBegan(touch);
  if (isKeywordHidden_) return;
  // The frame and the touch are both in this view's coordinates, so they compare directly. A touch
  // inside the editor leaves the editing alone.
  if (!captionTextView_->frame().contains(touch.locationIn(this))) captionTextView_->resignFirstResponder();
}

void ROPublishPhotoInternal::layoutSubviews() {
  kit::Application* app = kit::Application::shared();
  if (app && kit::isLandscape(app->statusBarOrientation()))
    setHorizontalFrame();
  else
    setVerticalFrame();
}

// Coordinates are fixed except for the bottom bar, which follows the bounds. Inner frames derive
// from those set just before, so the order matters: the head picture {10, 10, 50, 50} inset by -8
// gives a head frame of {2, 2, 66, 66}, and the caption frame inset by 2 gives an editor of {12,
// 72, 256, 116}.
void ROPublishPhotoInternal::setVerticalFrame() {
  userNameLabel_->setFrame({70, 10, 200, 23});
  headImageView_->setFrame({10, 10, 50, 50});
  headBackgroundView_->setFrame(headImageView_->frame().insetBy(-8, -8));
  captionBackgroundView_->setFrame({10, 70, 260, 120});
  captionTextView_->setFrame(captionBackgroundView_->frame().insetBy(2, 2));
  captionTextView_->setContentSize(captionTextView_->bounds().size);
  photoBackgroundView_->setFrame({10, 202.5, 260, 130});
  photoImageView_->setFrame(photoBackgroundView_->frame().insetBy(4, 4));
  uploadButton_->setFrame({140, 355, 60, 30});
  cancelButton_->setFrame({210, 355, 60, 30});
  captionLimitLabel_->setFrame({190, 50, 80, 20});
  optionBackgroundView_->setFrame({0, bounds().height() - 50, bounds().width(), 50});
}

// Caption and photo stand to the right of the head picture, from x 70. The counter shares its
// right edge with the caption frame: 345 + 80 = 70 + 355 = 425.
void ROPublishPhotoInternal::setHorizontalFrame() {
  userNameLabel_->setFrame({70, 0, 340, 23});
  headImageView_->setFrame({10, 5, 50, 50});
  headBackgroundView_->setFrame(headImageView_->frame().insetBy(-8, -8));
  captionBackgroundView_->setFrame({70, 25, 355, 55});
  captionTextView_->setFrame(captionBackgroundView_->frame().insetBy(4, 4));
  captionTextView_->setContentSize(captionTextView_->bounds().size);
  photoBackgroundView_->setFrame({70, 87.5, 200, 100});
  photoImageView_->setFrame(photoBackgroundView_->frame().insetBy(4, 4));
  uploadButton_->setFrame({290, 200, 60, 30});
  cancelButton_->setFrame({360, 200, 60, 30});
  captionLimitLabel_->setFrame({345, 5, 80, 20});
  optionBackgroundView_->setFrame({0, bounds().height() - 40, bounds().width(), 40});
}
