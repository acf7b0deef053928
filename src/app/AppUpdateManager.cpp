/*
 * Fetches the update reply on a background thread, parses it there and brings the result back to
 * the main thread, where mode_ decides between silence, an offer alert and a "nothing new" alert.
 * A failed check and a reply without a usable offer stay distinct all the way: the first is an
 * empty optional, the second an UpdateOffer that hasOffer refuses. Showing an offer stores its
 * version and address in the object, and the button handler works from those stored values.
 */
#include "app/AppUpdateManager.h"

#include "app/AppInfo.h"
#include "kit/Background.h"
#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/ProgressHud.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/XmlDocument.h"
#include "ui/LinkOpening.h"

namespace app {
namespace {

constexpr const char* kNotRemindKey = "version_not_remind";
constexpr const char* kCancel = "取消";
// The click handler recognises buttons by these titles, so the same constant has to build the
// button and match it.
constexpr const char* kUpdateNow = "马上升级";
constexpr const char* kDoNotRemind = "不再提醒";

bool hasOffer(const UpdateOffer& o) { return o.update == "1" && !o.version.empty() && !o.appUrl.empty(); }

}  // namespace

std::string AppUpdateManager::updateCheckUrl() {
  return NetworkUtils::creatRequestWWAN("MobileAPI/Other/update_check.php?cid=cook_iphone&vid=" +
                                        URLEncodedString(bundleVersion()));
}

std::optional<UpdateOffer> AppUpdateManager::parseReply(std::string_view body) {
  auto doc = XmlDocument::parse(body);
  if (!doc) return std::nullopt;
  // A reply without a result field compares unequal as well, and so is refused like one with
  // another code.
  if (doc->rootElement().childText("result") != "0000") return std::nullopt;
  auto infos = doc->nodesForXPath("//xml/info");
  if (!infos || infos->empty()) return std::nullopt;
  const XmlElement& info = infos->front();
  auto update = info.childText("update"), version = info.childText("version");
  auto appUrl = info.childText("app_url"), detail = info.childText("detail");
  // The fields must be present but may be empty: an empty app_url still returns an offer, which
  // hasOffer later turns down.
  if (!update || !version || !appUrl || !detail) return std::nullopt;
  UpdateOffer offer{*update, *version, *appUrl, *detail};
  // An address the app would not open makes no offer.
  if (!isOpenableUpdateUrl(offer.appUrl)) {
    if (!offer.appUrl.empty()) kit::log(kit::LogLevel::Warning, "update offer ignored: not a web address");
    // Clearing the address instead of returning nothing keeps this a successful check, so a mode
    // other than 0 answers "nothing new" rather than staying silent.
    offer.appUrl.clear();
  }
  return offer;
}

void AppUpdateManager::checkUpdate() {
  const std::string url = updateCheckUrl();
  // The work uses only its own copy of the url and static members; the object's state changes in
  // the completion alone, which captures this and is therefore started with guard_.
  kit::runInBackground<std::optional<UpdateOffer>>(
      guard_,
      [url](const kit::CancelFlag&) -> std::optional<UpdateOffer> {
        auto request = kit::HttpRequest::create(url);
        request->setTimeoutSeconds(kTimeoutSeconds);
        auto reply = request->startSynchronous();
        if (!reply || reply->status != 200 || reply->body.empty()) return std::nullopt;
        return parseReply(reply->body);
      },
      [this](std::optional<UpdateOffer> offer) { handleReply(offer); });
}

void AppUpdateManager::handleReply(const std::optional<UpdateOffer>& offer) {
  ++checksFinished_;
  if (!offer) return;  // a failed check shows nothing in any mode
  if (mode_ == 0) {
    // Versions are compared for equality, not order: with "2.1" remembered, an offer of "2.1"
    // stays silent while "2.2" is shown.
    if (hasOffer(*offer) && offer->version != kit::UserDefaults::standard().stringForKey(kNotRemindKey))
      showSoftwareUpdate(*offer);
    return;
  }
  if (hasOffer(*offer))
    showSoftwareUpdate2(*offer);
  else
    showNoUpdate();
}

void AppUpdateManager::showOfferAlert(const UpdateOffer& offer, bool withNotRemind) {
  // Kept before the alert appears, because the click handler receives only the alert and a button
  // index. A later offer replaces both values.
  newVersion_ = offer.version;
  appUrl_ = offer.appUrl;
  std::vector<std::string> others = {kUpdateNow};
  if (withNotRemind) others.push_back(kDoNotRemind);
  kit::AlertView::make("新版本(" + offer.version + ")下载", offer.detail, this, kCancel, std::move(others))->show();
}

void AppUpdateManager::showSoftwareUpdate(const UpdateOffer& offer) { showOfferAlert(offer, true); }

void AppUpdateManager::showSoftwareUpdate2(const UpdateOffer& offer) {
  kit::ProgressHud::dismiss();
  showOfferAlert(offer, false);
}

void AppUpdateManager::showNoUpdate() {
  kit::ProgressHud::dismiss();
  kit::AlertView::make("没有发现新版本", "太好了，已经是最新版", nullptr, "确定")->show();
}

void AppUpdateManager::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (buttonIndex == alert.cancelButtonIndex()) return;
  const std::string button = alert.buttonTitle(buttonIndex);
  if (button == kUpdateNow) {
    // Checked again because the public show methods accept an offer that never went through
    // parseReply.
    if (!isOpenableUpdateUrl(appUrl_)) return;
    // As every link the app hands the desktop: a computer with nothing to open it says so.
    ui::openLinkOrSay(appUrl_);
  } else if (button == kDoNotRemind) {
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    defaults.setChoice(kNotRemindKey, newVersion_);
    (void)defaults.synchronize();
  }
}

}  // namespace app
