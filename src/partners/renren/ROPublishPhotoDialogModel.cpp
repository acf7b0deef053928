/*
 * Runs the publish-photo dialog: it fills the content view with the user's data, checks and sends
 * the caption and photo, and turns the service's answers into tips and alerts. Requests go out
 * through the facade with this object as delegate, so the user's data and the upload's outcome
 * both come back through renrenRequestDidReturnResponse() or renrenRequestFailWithError(). The
 * content view is made on first demand and keeps a raw pointer back to the model.
 */
#include "partners/renren/ROPublishPhotoDialogModel.h"

#include <map>

#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "partners/renren/RODialogView.h"
#include "partners/renren/Renren.h"

namespace {

// The service's upload errors the user can act on, in the user's words.
const std::map<int, std::string>& uploadErrorMessages() {
  static const std::map<int, std::string> messages{
      {20100, "您所选择的相册已删除，请重新选择相册"},
      {20101, "上传照片失败，请稍后重试"},
      {20102, "暂不支持此格式照片，请重新选择（20102）"},
      {20103, "暂不支持此格式照片，请重新选择（20103）"},
      {20105, "请输入相册密码"},
  };
  return messages;
}

}  // namespace

ROPublishPhotoDialogModel::ROPublishPhotoDialogModel(Renren* renren) : RODialogModel(renren) {
  setTitle("上传照片至人人");
  setCloseEnable(true);
}

// The view is held by shared_ptr and may outlive the model, so its pointer back is cleared here;
// its buttons then do nothing.
ROPublishPhotoDialogModel::~ROPublishPhotoDialogModel() {
  if (internal_) internal_->setDialogModel(nullptr);
}

std::shared_ptr<kit::View> ROPublishPhotoDialogModel::dialogInternal() {
  if (!internal_) {
    internal_ = std::make_shared<ROPublishPhotoInternal>();
    internal_->setDialogModel(this);
    setInteralUserInfo();
  }
  return internal_;
}

// Fills the view once both the name and the picture address are known. If either is empty it asks
// the service, and the reply calls this method again.
void ROPublishPhotoDialogModel::setInteralUserInfo() {
  if (!headUrl_.empty() && !userName_.empty()) {
    if (!internal_) return;
    internal_->userNameLabel().setText(userName_);
    internal_->headImageView().setImageUrl(headUrl_);
    return;
  }
  requestUserInfo();
}

void ROPublishPhotoDialogModel::requestUserInfo() {
  if (renren()) renren()->getUsersInfo(std::make_shared<ROUserInfoRequestParam>(), this);
}

void ROPublishPhotoDialogModel::dialogViewWillAppear() { setInteralUserInfo(); }

// The editor's text replaces the stored caption before the check, so a refused caption is kept.
// With the view present the limit counts UTF-16 units, as the counter does: 140 pass, 141 bring
// the alert and nothing is sent.
void ROPublishPhotoDialogModel::upload() {
  if (internal_) caption_ = internal_->captionTextView().text();
  const std::size_t length = internal_ ? internal_->captionTextView().utf16Length() : caption_.size();
  if (length > ROPublishPhotoInternal::kCaptionLimit) {
    kit::AlertView::make("提示", "照片描述不能超过140字符", nullptr, "确定")->show();
    return;
  }
  setTips("上传中...");
  setIsLoading(true);
  setWasLoaded(false);
  dialogShowLoadingView();
  auto param = std::make_shared<ROPublishPhotoRequestParam>();
  param->caption = caption_;
  // The request gets an Image object of its own, so a later setPhoto() replaces only the model's.
  param->imageFile = std::make_shared<const kit::Image>(photo_);
  if (renren()) renren()->publishPhoto(param, this);
}

void ROPublishPhotoDialogModel::cancel() {
  if (dialogView()) dialogView()->dismiss(true);
}

void ROPublishPhotoDialogModel::uploadSuccess() {
  setTips("上传成功");
  setWasLoaded(true);
  dialogShowLoadingView();
}

void ROPublishPhotoDialogModel::uploadFail() {
  setTips("上传失败");
  setWasLoaded(true);
  dialogShowLoadingView();
}

void ROPublishPhotoDialogModel::dialogLoadingViewWasHidden(RODialogView& dialog) {
  if (&dialog == dialogView()) dialog.dismiss(true);
}

// A listed code, such as 20105, shows its own text; any other code shows the error's localized
// description.
void ROPublishPhotoDialogModel::dealWithError(const ROError& error) {
  const auto& messages = uploadErrorMessages();
  const auto it = messages.find(error.code());
  kit::AlertView::make("", it != messages.end() ? it->second : error.localizedDescription(), nullptr, "确定")->show();
}

void ROPublishPhotoDialogModel::renrenRequestDidReturnResponse(Renren& renren,
                                                               const std::shared_ptr<ROResponse>& response) {
  if (!isOwnRenren(renren) || !response) return;
  if (response->error()) {
    // Only a failed upload is passed on; an error in the reply to the user query ends here without
    // an alert.
    if (std::dynamic_pointer_cast<ROPublishPhotoRequestParam>(response->param()))
      renrenRequestFailWithError(renren, *response->error());
    return;
  }
  // A list is read as the answer to the user query, a single item as that to the upload. The empty
  // check must come before front().
  if (const ROResponseItems* items = response->items()) {
    if (items->empty()) return;
    if (auto user = std::dynamic_pointer_cast<ROUserResponseItem>(items->front())) {
      userName_ = user->name;
      headUrl_ = user->tinyUrl;
      setInteralUserInfo();
    }
    return;
  }
  if (auto photo = std::dynamic_pointer_cast<ROPublishPhotoResponseItem>(response->item())) {
    kit::log(kit::LogLevel::Info, "%s", kit::Value(photo->responseDictionary()).toJson().c_str());
    uploadSuccess();
  }
}

void ROPublishPhotoDialogModel::renrenRequestFailWithError(Renren& renren, const ROError& error) {
  if (!isOwnRenren(renren)) return;
  // An error of the open platform domain is shown only for "photos.upload"; from another method,
  // such as the user query, it is just logged. Errors of other domains are shown whatever the
  // method.
  if (error.domain() != kRenrenOpenPlatformDomain || error.methodForRestApi() == "photos.upload") {
    dialogHideLoadingView();
    dealWithError(error);
  }
  kit::log(kit::LogLevel::Warning, "Upload Photo Dialog View Error:%s", error.localizedDescription().c_str());
}

void ROPublishPhotoDialogModel::renrenDidLogin(Renren& renren) {
  if (isOwnRenren(renren) && dialogView()) dialogView()->didRenrenAuthorizeSuccess(true);
}

void ROPublishPhotoDialogModel::renrenDialogDidCancel(Renren& renren) {
  if (isOwnRenren(renren) && dialogView()) dialogView()->didRenrenAuthorizeSuccess(false);
}

void ROPublishPhotoDialogModel::renrenLoginFailWithError(Renren& renren, const ROError& error) {
  if (!isOwnRenren(renren)) return;
  kit::log(kit::LogLevel::Warning, "%s", error.localizedDescription().c_str());
  if (dialogView()) dialogView()->didRenrenAuthorizeSuccess(false);
}
