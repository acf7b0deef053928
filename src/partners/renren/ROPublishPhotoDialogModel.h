#pragma once
// The publish-photo dialog's model: the photo and caption, the user's name and head picture (from
// "users.getInfo"), and the upload ("photos.upload") with its loading box, alerts and final
// message. It is the facade's delegate while it works.

#include <memory>
#include <string>

#include "kit/Image.h"
#include "partners/renren/RODialogModel.h"
#include "partners/renren/ROPublishPhotoInternal.h"
#include "partners/renren/RenrenDelegate.h"

class ROPublishPhotoDialogModel : public RODialogModel, public RenrenDelegate {
 public:
  explicit ROPublishPhotoDialogModel(Renren* renren);
  ~ROPublishPhotoDialogModel() override;

  std::shared_ptr<kit::View> dialogInternal() override;
  void dialogLoadingViewWasHidden(RODialogView& dialog) override;
  void dialogViewWillAppear() override;

  void setInteralUserInfo();
  void requestUserInfo();
  void upload();
  void cancel();
  void uploadSuccess();
  void uploadFail();
  void dealWithError(const ROError& error);

  // RenrenDelegate
  void renrenRequestDidReturnResponse(Renren& renren, const std::shared_ptr<ROResponse>& response) override;
  void renrenRequestFailWithError(Renren& renren, const ROError& error) override;
  void renrenDidLogin(Renren& renren) override;
  void renrenDialogDidCancel(Renren& renren) override;
  void renrenLoginFailWithError(Renren& renren, const ROError& error) override;

  const kit::Image& photo() const { return photo_; }
  void setPhoto(kit::Image photo) { photo_ = std::move(photo); }
  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption) { caption_ = std::move(caption); }
  const std::string& userName() const { return userName_; }
  const std::string& headUrl() const { return headUrl_; }
  ROPublishPhotoInternal* internal() const { return internal_.get(); }

 private:
  bool isOwnRenren(const Renren& renren) const { return &renren == this->renren(); }

  kit::Image photo_;
  std::string caption_;
  std::string userName_;
  std::string headUrl_;
  std::shared_ptr<ROPublishPhotoInternal> internal_;
};
