/*
 * Declares the view that the dialog model creates, fills and reads back. The model reaches the
 * subviews through reference accessors, which can be used as soon as the view is constructed. The
 * view reaches the model through a raw pointer, which is null until setDialogModel() and again
 * after the model has gone.
 */
#pragma once
// The content of the publish-photo dialog: the user's name and head picture, the photo, a caption
// editor with its "%d/140" counter (red past 140), and the "上传" / "取消" buttons.

#include <memory>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "partners/renren/ROImageView.h"

// Declared only, since the model's header includes this one.
class ROPublishPhotoDialogModel;

class ROPublishPhotoInternal : public kit::View, public kit::TextViewDelegate {
 public:
  // In UTF-16 units; the counter's colour and the check before the upload both use it.
  static constexpr std::size_t kCaptionLimit = 140;

  explicit ROPublishPhotoInternal(const kit::Rect& frame = {});
  ~ROPublishPhotoInternal() override;

  // Copies the model's caption and photo in and updates the counter.
  void setDialogModel(ROPublishPhotoDialogModel* model);
  // To be called after code sets the caption; typing gets here through textViewDidChange().
  void setCaptionLimitTips();
  void layoutSubviews() override;
  void touchesBegan(const kit::Touch& touch) override;

  bool textViewShouldBeginEditing(kit::TextView&) override;
  void textViewDidBeginEditing(kit::TextView&) override;
  bool textViewShouldEndEditing(kit::TextView&) override;
  void textViewDidEndEditing(kit::TextView&) override;
  void textViewDidChange(kit::TextView&) override;

  kit::Label& userNameLabel() { return *userNameLabel_; }
  ROImageView& headImageView() { return *headImageView_; }
  kit::ImageView& photoImageView() { return *photoImageView_; }
  kit::TextView& captionTextView() { return *captionTextView_; }
  kit::Label& captionLimitLabel() { return *captionLimitLabel_; }
  kit::Button& uploadButton() { return *uploadButton_; }
  kit::Button& cancelButton() { return *cancelButton_; }

 private:
  void setVerticalFrame();
  void setHorizontalFrame();
  std::shared_ptr<kit::Button> makeButton(const std::string& title);

  // Not owned; the model clears it from its destructor.
  ROPublishPhotoDialogModel* dialogModel_ = nullptr;
  std::shared_ptr<kit::ImageView> optionBackgroundView_;
  std::shared_ptr<kit::Label> userNameLabel_;
  std::shared_ptr<ROImageView> headImageView_;
  std::shared_ptr<kit::ImageView> photoBackgroundView_;
  std::shared_ptr<kit::ImageView> photoImageView_;
  std::shared_ptr<kit::ImageView> captionBackgroundView_;
  std::shared_ptr<kit::TextView> captionTextView_;
  std::shared_ptr<kit::Button> uploadButton_;
  std::shared_ptr<kit::Button> cancelButton_;
  std::shared_ptr<kit::Label> captionLimitLabel_;
  std::shared_ptr<kit::ImageView> headBackgroundView_;
  // False while the caption is being edited; touchesBegan() ends the editing only then.
  bool isKeywordHidden_ = true;
};
