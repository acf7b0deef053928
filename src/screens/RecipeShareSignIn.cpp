/*
 * Starts partner log-ins over the recipe screen and passes a successful one on, through signedIn,
 * as the send type the composer is to open with. The presenter is held guarded and looked up when
 * a log-in starts, and the delayed steps hang on this object's life guard, so either may go away
 * in between. The WeChat message takes a separate, static path that uses none of this state.
 */
#include "screens/RecipeShareSignIn.h"

#include <chrono>

#include "kit/ClockCall.h"
#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "model/StringHelper.h"
#include "net/Reporting.h"
#include "partners/wechat/WXApi.h"
#include "partners/wechat/WXApiObject.h"
#include "share/send/BlogQuickSendViewController.h"
#include "share/send/PartnerAccountBinding.h"
#include "store/DiskCache.h"
#include "ui/ImageHelper.h"

namespace {

constexpr std::chrono::milliseconds kTencentSignInDelay{100};
// Waited after the log-in has succeeded, whereas kTencentSignInDelay is waited before one starts.
constexpr std::chrono::milliseconds kQZoneShareDelay{500};

}  // namespace

RecipeShareSignIn::RecipeShareSignIn(kit::Guarded<kit::ViewController> presenter) : presenter_(presenter) {}

void RecipeShareSignIn::signedIn(int sendType) {
  // The handler is copied before the call, so it stays whole even if it replaces onSignedIn or
  // brings about the end of this object while running. With no handler set, nothing happens.
  if (auto signedInTo = onSignedIn) signedInTo(sendType);
}

// Each log-in's endings reach this object only while the recipe screen that owns it is on show
// (PartnerAccounts::logIn); otherwise the binding is told over whatever is up and nothing is shared.

void RecipeShareSignIn::signInToSina() {
  kit::ViewController* presenter = presenter_.get();
  if (!presenter) return;
  PartnerAccounts::logIn(
      PartnerAccount::Sina, *presenter,
      {.succeeded = [this](const PartnerSession&, const ShareInfo&) { signedIn(BlogQuickSendViewController::kSina); },
       .expired =
           [](const ShareInfo&) {
             // Sina is the one log-in here that handles an expired authorisation itself.
             kit::AlertView::make("API调用失败", "授权已过期，请重新登录授权后，再分享！", nullptr, "确定")->show();
           }});
}

void RecipeShareSignIn::signInToTencent() {
  kit::callAfterOnClock(lifeGuard(), kTencentSignInDelay, [this] {
    // Looked up after the wait, not before: the life guard covers this object only, and the screen
    // may have gone during the 100 ms.
    kit::ViewController* presenter = presenter_.get();
    if (!presenter) return;
    PartnerAccounts::logIn(PartnerAccount::TencentWeibo, *presenter,
                           {.succeeded = [this](const PartnerSession&, const ShareInfo&) {
                             signedIn(BlogQuickSendViewController::kTencent);
                           }});
  });
}

void RecipeShareSignIn::signInToQZone() {
  kit::ViewController* presenter = presenter_.get();
  if (!presenter) return;
  PartnerAccounts::logIn(
      PartnerAccount::QZone, *presenter, {.succeeded = [this](const PartnerSession&, const ShareInfo&) {
        // The share waits under the life guard, so it is dropped if this object goes within the
        // half second.
        kit::callAfterOnClock(lifeGuard(), kQZoneShareDelay, [this] { signedIn(BlogQuickSendViewController::kQZone); });
      }});
}

// ---- WeChat ----

void RecipeShareSignIn::shareToWeixin(const CookItem& item, const std::string& text, const std::string& link) {
  if (!WXApi::isWXAppInstalled() || !WXApi::isWXAppSupportApi()) {
    kit::AlertView::make("", kNoWeixinMessage, nullptr, "确定")->show();
    return;
  }
  auto message = WXMediaMessage::message();
  message->title = item.cbName;
  message->description = text;
  // The thumbnail comes from the disk cache alone, under the md5 of cbMiddlePic, which must match
  // the key the picture was stored under. When it is not cached or does not decode, the message
  // goes out without a thumbnail.
  if (auto bytes = DiskCache::sharedCache().dataForKey(md5(item.cbMiddlePic))) {
    if (auto picture = kit::Image::decode(*bytes))
      message->setThumbImage(ImageHelper::aspectScaleToSize(*picture, {80, 80}));
  }
  auto page = WXWebpageObject::object();
  page->webpageUrl = link;
  message->mediaObject = page;
  auto request = std::make_shared<SendMessageToWXReq>();
  // Marks the request as carrying the media message rather than plain text.
  request->bText = false;
  request->message = message;
  request->scene = 1;
  if (!WXApi::sendReq(request)) {
    // WeChat never got the message: say so, and count no share that did not happen.
    kit::logText(kit::LogLevel::Warning, "the recipe could not be handed to WeChat");
    kit::AlertView::make("", kWeixinRefusedMessage, nullptr, "确定")->show();
    return;
  }
  // Counts messages handed over; whether the user then posts them in WeChat is not known here.
  Reporting::sharedInstance().pushEvent(kWeixinEvent, "");
}
