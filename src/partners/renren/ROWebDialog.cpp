/*
 * Runs a Renren web dialog from loading its page to reporting one outcome. Each navigation passes
 * through shouldStartLoad(), where classifyDialogLoad() reads the URL parameters and picks cancel,
 * success, an outside browser or plain loading. A widget's success is reported at once, while a
 * log-in first exchanges its token and reports from sessionExchanged(). The flags ended_ and
 * exchanging_ guard these paths, and report() is where a delegate hears the outcome before the
 * dialog closes.
 */
#include "partners/renren/ROWebDialog.h"

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/RenrenSettings.h"

namespace {

// The fragment wins even when a query is present: "p?x=1#y=2" gives "y=2". A URL with neither
// gives an empty text, which parses to no parameters.
std::string fragmentOrQuery(const std::string& url) {
  if (const auto hash = url.find('#'); hash != std::string::npos) return url.substr(hash + 1);
  const auto question = url.find('?');
  return question == std::string::npos ? std::string() : url.substr(question + 1);
}

void openInBrowser(const std::string& url) {
  if (kit::Application* app = kit::Application::shared()) app->openUrl(url);
}

}  // namespace

std::map<std::string, std::string> roUrlParameters(const std::string& url) {
  return ROUtility::parseURLParams(fragmentOrQuery(url));
}

std::string roUrlForLog(const std::string& url) {
  static const std::string kName = "access_token=";
  std::string out = url;
  // The search goes on after each replacement because a URL may carry the name more than once.
  // "(hidden)" does not contain the name, so the loop moves forward and ends.
  for (auto at = out.find(kName); at != std::string::npos; at = out.find(kName, at + 1)) {
    const auto start = at + kName.size();
    const auto end = out.find_first_of("&#", start);
    out.replace(start, (end == std::string::npos ? out.size() : end) - start, "(hidden)");
  }
  return out;
}

std::string roAuthorizeUrl() { return renren::settings::oauthBaseUrl.string() + "/oauth/authorize"; }
std::string roRedirectUrl() { return renren::settings::widgetBaseUrl.string() + "/callback.html"; }
std::string roWidgetDialogUrl(const std::string& name) {
  return renren::settings::widgetBaseUrl.string() + "/dialog/" + name;
}

ROLoadVerdict classifyDialogLoad(const std::string& url, kit::WebNavigationType type, bool navigationPage,
                                 const std::string& serverURL) {
  using Action = ROLoadVerdict::Action;
  const auto params = roUrlParameters(url);
  // An "error" parameter is tested before the navigation type, so it cancels the dialog on a
  // redirect, a form or a link alike.
  if (params.contains("error")) return {false, Action::Cancel};
  if (type == kit::WebNavigationType::FormSubmitted) {
    const auto flag = params.find("flag");
    // Either mark is enough: a widget answers with flag=success, a log-in with an access_token. A
    // submitted form with neither, such as a wrong password sent back to the page, just loads.
    const bool success = (flag != params.end() && flag->second == "success") || params.contains("access_token");
    // Success still says allow; shouldStartLoad() is what refuses the navigation, once the outcome
    // has set ended_ or exchanging_.
    return {true, success ? Action::Succeed : Action::None};
  }
  if (type == kit::WebNavigationType::LinkClicked) {
    // The match is a plain prefix test on the server URL. The tap is refused without opening a
    // browser, so the full-screen page stays where it is.
    if (navigationPage && url.starts_with(serverURL)) return {false, Action::None};
    return {false, Action::OpenInBrowser};
  }
  return {true, Action::None};
}

ROWebDialog::~ROWebDialog() = default;

void ROWebDialog::buildWebView(kit::View& parent, const kit::Rect& frame) { page_.build(parent, frame); }

std::string ROWebDialog::pageUrl() {
  // The entry is written into params_ itself, so params() shows it afterwards and a repeated call
  // overwrites it with the same setting.
  if (params_) (*params_)["ua"] = renren::settings::ua.string();
  return ROUtility::generateURL(serverURL_, params_);
}

void ROWebDialog::startLoading() {
  // The page answers at the redirect address, which may lie on another of the network's hosts.
  if (params_)
    if (auto back = params_->find("redirect_uri"); back != params_->end() && page_.webView())
      page_.webView()->allowReturnAddress(back->second);
  // The delegate is tied to webLifeGuard_, so the web view's hold on this dialog ends with the
  // dialog. The return address above is registered first, since the redirect can only come after
  // the load.
  page_.load(pageUrl(), kit::Guarded<kit::WebViewDelegate>(this, webLifeGuard_.token()));
}

void ROWebDialog::stopWebView() { page_.stop(); }

bool ROWebDialog::shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType type) {
  // Once an outcome is known or a token is being exchanged, further navigations are refused before
  // they are classified, so a second redirect cannot start a second outcome.
  if (ended_ || exchanging_) return false;
  const ROLoadVerdict verdict = classifyDialogLoad(url, type, isNavigationPage(), serverURL_);
  switch (verdict.action) {
    case ROLoadVerdict::Action::Cancel:
      dialogDidCancel();
      break;
    case ROLoadVerdict::Action::Succeed:
      dialogDidSucceed(url);
      break;
    case ROLoadVerdict::Action::OpenInBrowser:
      openInBrowser(url);
      break;
    case ROLoadVerdict::Action::None:
      break;
  }
  // A navigation that ended the dialog (its outcome reported, the dialog closing) loads nothing:
  // the page is stopped only on a later turn of the loop, and until then the engine would follow
  // the allowed redirect to its target.
  return verdict.allow && !ended_ && !exchanging_;
}

// "重试" on a page that did not answer loads it again, the spinner turning.
void ROWebDialog::webViewDidStartLoad(kit::WebView&) { page_.startSpinner(); }

// The page says it did not answer and offers to retry: the dialog stays for it.
void ROWebDialog::webViewStoppedUnanswered(kit::WebView&) {
  if (!exchanging_) page_.stopSpinner();
}

void ROWebDialog::webViewDidFinishLoad(kit::WebView&) {
  if (exchanging_) return;  // the spinner turns for the exchange
  page_.stopSpinner();
  didFinishPage();
}

void ROWebDialog::didFailLoad(kit::WebView&, const kit::WebLoadFailure& failure) {
  if (exchanging_) return;  // the refused redirect: the exchange decides the outcome
  page_.stopSpinner();
  // The failing URL may be the redirect with the token in it, so it goes into the error info with
  // the token hidden.
  kit::Dictionary info{{"error_msg", failure.description}, {"url", roUrlForLog(failure.url)}};
  dismissWithError(ROError(failure.domain, failure.code, std::move(info), failure.description));
}

// A widget turns its URL parameters into the response and reports. A log-in collects the token and
// expiry, then leaves the report to the exchange.
void ROWebDialog::dialogDidSucceed(const std::string& url) {
  if (ended_) return;
  if (!isAuthDialog()) {
    const auto flag = ROUtility::getValueStringFromUrl(url, "flag");
    // A missing flag compares unequal as well, so a widget URL that was accepted for its
    // access_token alone closes here without telling the delegate.
    if (flag != "success") {
      ended_ = true;
      closeDialog();
      return;
    }
    kit::Dictionary root;
    for (const auto& [key, value] : roUrlParameters(url)) root[key] = value;
    response_ = ROResponse::responseWithRootObject(kit::Value(std::move(root)));
    report(kRODialogSucceeded);
    return;
  }
  const auto token = ROUtility::getValueStringFromUrl(url, "access_token");
  const auto expiresIn = ROUtility::getValueStringFromUrl(url, "expires_in");
  // Without "expires_in" there is no date, and "expirationDate" is then left out of the response;
  // a value of 0 gives the distant future instead.
  const auto expiry = ROUtility::getDateFromString(expiresIn ? std::optional<kit::Value>(*expiresIn) : std::nullopt);
  kit::Dictionary root;
  if (token) root["token"] = *token;
  if (expiry) root["expirationDate"] = *expiry;
  response_ = ROResponse::responseWithRootObject(kit::Value(root));
  // A log-in without a usable token ends as a cancel, with the response set above still readable
  // by the delegate.
  if (!token || token->empty()) {
    dialogDidCancel();
    return;
  }
  exchangeTokenThenReport(std::move(root));
}

// Needs a text "token" in root, which dialogDidSucceed() has checked; at() throws if the entry is
// absent.
void ROWebDialog::exchangeTokenThenReport(kit::Dictionary root) {
  if (exchanging_) return;
  exchanging_ = true;
  if (indicatorView()) indicatorView()->startAnimating();
  const std::string token = *root.at("token").asString();
  // The callback holds a bare this. Passing webLifeGuard_ as owner keeps it from running after the
  // dialog is destroyed.
  ROUtility::exchangeTokenForSession(token, webLifeGuard_, [this, root = std::move(root)](auto keys) mutable {
    sessionExchanged(std::move(root), keys);
  });
}

void ROWebDialog::sessionExchanged(kit::Dictionary root, const std::optional<ROUtility::ROSessionKeys>& keys) {
  // Cleared before the ended_ test, so the flag falls whatever the outcome. A cancel during the
  // exchange has already been reported, and the late keys are dropped.
  exchanging_ = false;
  if (ended_) return;  // closed by the user meanwhile
  page_.stopSpinner();
  if (!keys) {
    dismissWithError(ROError::errorWithCode(kRenrenParserErrorCode, "Renren did not grant a session"));
    return;
  }
  root["session_key"] = keys->sessionKey;
  root["session_secret"] = keys->secret;
  // Replaces the response made before the exchange, so the delegate finds token, expiry and both
  // session keys in one object.
  response_ = ROResponse::responseWithRootObject(kit::Value(std::move(root)));
  report(kRODialogSucceeded);
}

std::optional<ROUtility::ROSessionKeys> roDialogSessionKeys(const kit::Value& root) {
  const kit::Value* key = root.find("session_key");
  const kit::Value* secret = root.find("session_secret");
  // Both entries must be present as text, but an empty text passes here, unlike in
  // sessionKeysFromReply().
  if (!key || !secret || !key->asString() || !secret->asString()) return std::nullopt;
  return ROUtility::ROSessionKeys{*key->asString(), *secret->asString()};
}

void ROWebDialog::dialogDidCancel() {
  if (ended_) return;
  report(kRODialogCancelled);
}

void ROWebDialog::dismissWithError(const ROError& error) {
  if (ended_) return;
  response_ = ROResponse::responseWithError(ROError::errorWithNSError(error));
  report(kRODialogFailed);
}

void ROWebDialog::report(unsigned operateType) {
  // Set before anything else, because the delegate may call back into the dialog;
  // dialogDidCancel(), dismissWithError() and dialogDidSucceed() then return at once.
  ended_ = true;
  stopWebView();
  const auto message =
      isAuthDialog() ? RODialogDelegate::DialogMessage::AuthDialog : RODialogDelegate::DialogMessage::WidgetDialog;
  if (RODialogDelegate* d = delegate_.get(); d && d->answersDialog(message)) {
    if (isAuthDialog())
      d->authDialog(*this, operateType);
    else
      d->widgetDialog(*this, operateType);
  }
  // The dialog closes whether or not a delegate answered. This comes last because the delegate is
  // handed the dialog and may still read its response.
  closeDialog();
}
