// The Renren facade's web dialogs: log-in in a dialog or a full-screen page, widget dialogs, and
// how they ended.

#include "kit/CookieStore.h"
#include "kit/Log.h"
#include "model/StringHelper.h"
#include "partners/renren/RODialogView.h"
#include "partners/renren/ROPublishPhotoDialogModel.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/ROWebDialogViewController.h"
#include "partners/renren/ROWebNavigationViewController.h"
#include "partners/renren/Renren.h"
#include "partners/renren/RenrenPay.h"
#include "partners/renren/RenrenSettings.h"

namespace {

// The slash makes each base URL a root address, so the lookup is for the whole host rather than
// for one page.
void deleteRenrenCookies() {
  kit::CookieStore::deleteCookiesForUrl(renren::settings::oauthBaseUrl.string() + "/");
  kit::CookieStore::deleteCookiesForUrl(renren::settings::widgetBaseUrl.string() + "/");
}

// Joins with commas: {"a", "b"} gives "a,b", and an empty list gives "". The comma depends on the
// text so far being non-empty, so an empty first item leaves no leading comma.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

// Page is either presentation of a web dialog; it needs these three setters and show(). Everything
// is set before show(), and the local pointer ends with this function, so the page outlives the
// call only if something else holds it by then.
template <class Page>
void showWebPage(const std::string& serverURL, RODialogParams params, kit::Guarded<RODialogDelegate> delegate) {
  auto page = std::make_shared<Page>();
  page->setParams(std::move(params));
  page->setDelegate(delegate);
  page->setServerURL(serverURL);
  page->show();
}

// The one ROResponse a web dialog hands over, whichever presentation it is.
std::shared_ptr<ROResponse> responseOf(ROWebDialog& dialog) {
  // A dialog of neither kind yields nullptr, so both handlers below must cope with a missing
  // response.
  if (dynamic_cast<ROWebDialogViewController*>(&dialog) || dynamic_cast<ROWebNavigationViewController*>(&dialog))
    return dialog.response();
  return nullptr;
}

}  // namespace

// Reads permissions_, so callers that change the permissions must store them first. With
// {"photo_upload"} the scope is "photo_upload"; with no permissions the key is left out rather
// than sent empty.
RODialogParams Renren::authorizationParams() const {
  RODialogParams params{
      {"client_id", appKey_}, {"redirect_uri", roRedirectUrl()}, {"response_type", "token"}, {"display", "touch"}};
  if (!permissions_.empty()) params["scope"] = joined(permissions_);
  return params;
}

void Renren::authorizationWithPermisson(std::vector<std::string> permissions, kit::Guarded<RenrenDelegate> delegate) {
  deleteRenrenCookies();
  // On this early return the new delegate and permissions are dropped: the previous ones stay in
  // place and the caller's delegate hears nothing.
  if (isSessionValid()) return;
  renrenDelegate_ = delegate;
  permissions_ = std::move(permissions);
  showWebPage<ROWebDialogViewController>(roAuthorizeUrl(), authorizationParams(), asDialogDelegate());
}

void Renren::authorizationInNavigationWithPermisson(std::vector<std::string> permissions,
                                                    kit::Guarded<RenrenDelegate> delegate) {
  deleteRenrenCookies();
  if (isSessionValid()) return;
  renrenDelegate_ = delegate;
  permissions_ = std::move(permissions);
  showWebPage<ROWebNavigationViewController>(roAuthorizeUrl(), authorizationParams(), asDialogDelegate());
}

// Unlike the two log-ins above, it keeps the cookies, does not look for a valid session, and
// reports to the delegate already set.
void Renren::authorizeWithRRAppAuth(bool, bool) {
  showWebPage<ROWebDialogViewController>(roAuthorizeUrl(), authorizationParams(), asDialogDelegate());
}

namespace {

// The caller's app_id and display are overwritten, while its redirect_uri is kept. The session
// check comes before the token is read because it reloads the stored session, so the token sent is
// the stored one. Without a valid session, an access_token passed by the caller stays as it is.
RODialogParams widgetParams(RODialogParams params, Renren& renren) {
  params["app_id"] = renren.appId();
  params["display"] = "touch";
  if (!params.contains("redirect_uri")) params["redirect_uri"] = roRedirectUrl();
  if (renren.isSessionValid()) params["access_token"] = URLDecodedString(renren.accessToken());
  return params;
}

}  // namespace

void Renren::dialog(const std::string& name, RODialogParams params, kit::Guarded<RenrenDelegate> delegate) {
  params = widgetParams(std::move(params), *this);
  // The facade has a single delegate field, so opening a widget also redirects the outcome of any
  // log-in still under way.
  renrenDelegate_ = delegate;
  showWebPage<ROWebDialogViewController>(roWidgetDialogUrl(name), std::move(params), asDialogDelegate());
}

void Renren::dialogInNavigation(const std::string& name, RODialogParams params, kit::Guarded<RenrenDelegate> delegate) {
  params = widgetParams(std::move(params), *this);
  renrenDelegate_ = delegate;
  showWebPage<ROWebNavigationViewController>(roWidgetDialogUrl(name), std::move(params), asDialogDelegate());
}

// Missing pieces are passed on rather than rejected here: no token becomes "", no expiry or keys
// become nullopt, and completeLogIn deals with them. The keys are already in the response because
// the page exchanges the token before it ends.
void Renren::authDialog(ROWebDialog& dialog, unsigned operateType) {
  const auto response = responseOf(dialog);
  if (operateType == kRODialogSucceeded) {
    const kit::Value* root = response ? response->value() : nullptr;
    const kit::Value* token = root ? root->find("token") : nullptr;
    const kit::Value* expiry = root ? root->find("expirationDate") : nullptr;
    completeLogIn(token ? roTextValue(*token).value_or("") : "", expiry ? expiry->asDate() : std::nullopt,
                  root ? roDialogSessionKeys(*root) : std::nullopt);
  } else if (operateType == kRODialogFailed) {
    // A failure that carries no error of its own is still reported, with a default ROError.
    const ROError error = response && response->error() ? *response->error() : ROError();
    tellDelegate(RenrenDelegate::Message::LoginFailWithError,
                 [&](RenrenDelegate& d) { d.renrenLoginFailWithError(*this, error); });
  } else {
    // Any operate type other than succeeded or failed counts as a cancel.
    tellDelegate(RenrenDelegate::Message::DialogDidCancel,
                 [this](RenrenDelegate& d) { d.renrenDialogDidCancel(*this); });
  }
}

void Renren::widgetDialog(ROWebDialog& dialog, unsigned operateType) {
  const auto response = responseOf(dialog);
  if (operateType == kRODialogSucceeded) {
    // The response is handed over as it is and can be nullptr, so a delegate must test it before
    // use.
    tellDelegate(RenrenDelegate::Message::RequestDidReturnResponse,
                 [&](RenrenDelegate& d) { d.renrenRequestDidReturnResponse(*this, response); });
  } else if (operateType == kRODialogFailed) {
    const ROError error = response && response->error() ? *response->error() : ROError();
    tellDelegate(RenrenDelegate::Message::RequestFailWithError,
                 [&](RenrenDelegate& d) { d.renrenRequestFailWithError(*this, error); });
  } else {
    tellDelegate(RenrenDelegate::Message::DialogDidCancel,
                 [this](RenrenDelegate& d) { d.renrenDialogDidCancel(*this); });
  }
}

// The model serves both the dialog and, when a log-in is needed, the facade as its delegate. That
// replaces the delegate set before, and the permissions become just "photo_upload".
void Renren::publishPhotoSimplyWithImage(const kit::Image& image, const std::string& caption) {
  auto model = std::make_shared<ROPublishPhotoDialogModel>(this);
  model->setPhoto(image);
  model->setCaption(caption);
  auto dialog = RODialogView::dialogViewWithModel(model);
  if (!isSessionValid()) {
    // The dialog is put into its waiting state before the log-in page opens, so it is ready when
    // the log-in's outcome reaches the model. It is shown directly only when the session is
    // already valid.
    dialog->waitForRenrenAuthorize();
    authorizationWithPermisson({"photo_upload"}, kit::Guarded<RenrenDelegate>(model.get()));
    return;
  }
  dialog->show(true);
}

// The module keeps a plain pointer to this facade, so the facade must outlive it. Setting it up
// may also send the pay status request.
std::shared_ptr<RenrenPay> Renren::getRenrenPayWithSecret(const std::string& secret, bool localMem) {
  auto pay = std::make_shared<RenrenPay>();
  pay->initPayWithRenren(this, secret, localMem);
  return pay;
}
