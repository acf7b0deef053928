// The recipe detail screen as the quick share composer's opener and delegate (phone).

#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "net/NetworkUnit.h"
#include "screens/CookbookDetailViewController.h"
#include "share/send/QuickSendPoster.h"

std::string CookbookDetailViewController::recipeLink(const CookItem& item) {
  return QuickSendPoster::recipePage(item.cbId);
}

std::string CookbookDetailViewController::shareText(const CookItem& item) {
  return "最近学做了一道" + item.cbName + "，味道好极了，我猜你肯定也会喜欢，看一看吧。" + recipeLink(item);
}

void CookbookDetailViewController::sharePanel() { share(BlogQuickSendViewController::kChooser); }

void CookbookDetailViewController::share(int sendType) {
  if (NetworkUnit::sharedInstance().isNetworkDisable()) {
    kit::AlertView::make(kOfflineAlert, "", nullptr, "确定")->show();
    return;
  }
  kit::Window* window = kit::Application::shared()->keyWindow();
  if (!window) return;
  removeQuickSend();  // one composer at a time
  quickSend_ = BlogQuickSendViewController::create(sendType, shareText(cookItem_), this);
  quickSend_->setLinkString(cookItem_.cbMiddlePic);
  quickSend_->setImagePath(BlogQuickSendViewController::pictureFileForUrl(cookItem_.cbMiddlePic));
  quickSend_->setItemInfo(cookItem_);
  quickSend_->showOver(*window);
}

void CookbookDetailViewController::removeQuickSend() {
  if (!quickSend_) return;
  quickSend_->setDelegate(nullptr);
  quickSend_->removeView();
  quickSend_.reset();
}

void CookbookDetailViewController::removeBlogQuickSendView(BlogQuickSendViewController& composer) {
  if (&composer == quickSend_.get()) removeQuickSend();
}

RecipeShareSignIn& CookbookDetailViewController::shareSignIn() {
  if (!shareSignIn_) {
    shareSignIn_ = std::make_unique<RecipeShareSignIn>(kit::Guarded<kit::ViewController>(this));
    shareSignIn_->onSignedIn = [this](int sendType) { share(sendType); };
  }
  return *shareSignIn_;
}

void CookbookDetailViewController::sinaOAuthSignInView(BlogQuickSendViewController& composer) {
  removeBlogQuickSendView(composer);
  shareSignIn().signInToSina();
}

void CookbookDetailViewController::tencentSignInView(BlogQuickSendViewController& composer) {
  removeBlogQuickSendView(composer);
  shareSignIn().signInToTencent();
}

void CookbookDetailViewController::qzoneSignInView(BlogQuickSendViewController& composer) {
  removeBlogQuickSendView(composer);
  shareSignIn().signInToQZone();
}

void CookbookDetailViewController::shareToWeixin(BlogQuickSendViewController& composer) {
  removeBlogQuickSendView(composer);
  RecipeShareSignIn::shareToWeixin(cookItem_, shareText(cookItem_), recipeLink(cookItem_));
}
