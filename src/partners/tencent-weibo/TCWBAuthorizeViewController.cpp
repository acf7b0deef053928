#include "partners/tencent-weibo/TCWBAuthorizeViewController.h"

#include <chrono>

#include "kit/Timer.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "model/StringHelper.h"

namespace {
const kit::Color kCancelTitleColour = kit::Color::rgb(74, 74, 74);
}  // namespace

TCWBAuthorizeViewController::TCWBAuthorizeViewController(std::string requestURLString, std::string redirectURI,
                                                         kit::Guarded<TCWBAuthorizeViewControllerDelegate> delegate)
    : requestURLString_(std::move(requestURLString)), redirectURI_(std::move(redirectURI)), delegate_(delegate) {}

TCWBAuthorizeViewController::~TCWBAuthorizeViewController() = default;

std::optional<std::string> TCWBAuthorizeViewController::redirectFragment(const std::string& url,
                                                                         const std::string& redirectURI) {
  if (redirectURI.empty() || urlWithoutQuery(url) != urlWithoutQuery(redirectURI)) return std::nullopt;
  const auto hash = url.find('#');
  if (hash == std::string::npos) return std::string();
  return url.substr(hash + 1);
}

void TCWBAuthorizeViewController::loadView() {
  kit::ViewController::loadView();
  view().setBackgroundColor(kit::Color::white());
  const kit::Rect bounds = view().bounds();
  webView_ = std::make_shared<kit::WebView>(kit::Rect{0, 0, bounds.width(), bounds.height() - 44});
  webView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  view().addSubview(webView_);
  indicatorView_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  indicatorView_->setCenter({bounds.width() / 2, 200});
  indicatorView_->setHidesWhenStopped(true);
  view().addSubview(indicatorView_);
}

void TCWBAuthorizeViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  auto cancel = std::make_shared<kit::BarButtonItem>("取消", kit::BarButtonItemStyle::Bordered,
                                                     [this, token = lifeGuard().token()] {
                                                       if (token.alive()) onButtonCancel();
                                                     });
  // The bordered button is a light grey over the app's light bar: its white title would not read.
  if (auto* button = dynamic_cast<kit::Button*>(cancel->barView().get()))
    button->setTitleColor(kCancelTitleColour, kit::ControlState::Normal);
  navigationItem().setLeftBarButtonItem(cancel);
  webView_->setDelegate(this);
  webView_->allowReturnAddress(redirectURI_);
  webView_->loadRequest(requestURLString_);
}

bool TCWBAuthorizeViewController::shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType) {
  auto fragment = redirectFragment(url, redirectURI_);
  if (!fragment) return true;
  // The service is done: our redirect URI is never loaded; its fragment is the result.
  if (redirected_) return false;
  redirected_ = true;
  if (fragment->find("access_token=") != std::string::npos) returnCode_ = *fragment;
  kit::callAfter(lifeGuard(), std::chrono::milliseconds(300), [this] { dismiss(); });
  return false;
}

void TCWBAuthorizeViewController::webViewDidStartLoad(kit::WebView&) { indicatorView_->startAnimating(); }

void TCWBAuthorizeViewController::webViewDidFinishLoad(kit::WebView&) { indicatorView_->stopAnimating(); }

// The page says it did not answer and offers to retry: the dialog stays for it.
void TCWBAuthorizeViewController::webViewStoppedUnanswered(kit::WebView&) { indicatorView_->stopAnimating(); }

void TCWBAuthorizeViewController::didFailLoadWithError(kit::WebView&, const kit::Error& error) {
  indicatorView_->stopAnimating();
  // Once the service has redirected, the page is done: the refused load of the redirect is no error,
  // nor is the stop of a page that is closing.
  if (redirected_ || closing_) return;
  // A page that did not load leaves the user nothing to do: the log-in fails with the reason.
  err_ = error;
  dismiss();
}

void TCWBAuthorizeViewController::onButtonCancel() { dismiss(); }

void TCWBAuthorizeViewController::dismiss() {
  if (closing_) return;
  closing_ = true;
  webView_->stopLoading();
  kit::ViewController* shown =
      navigationController() ? static_cast<kit::ViewController*>(navigationController()) : this;
  if (shown->presentingViewController())
    shown->dismissViewController(true);
  else
    viewDidDisappear(false);
}

void TCWBAuthorizeViewController::viewDidDisappear(bool animated) {
  kit::ViewController::viewDidDisappear(animated);
  if (reported_) return;
  reported_ = true;
  auto* delegate = delegate_.get();
  if (!delegate) return;
  if (returnCode_)
    delegate->authorizeDidSucceedWithAccessToken(*this, *returnCode_);
  else if (err_)
    delegate->authorizeDidFailuredWithError(*this, TCWBError::fromTransport(*err_));
  else
    delegate->authorizeDidFailuredWithError(*this, TCWBError::sdkWithCodeKey(101, "203"));
}

unsigned TCWBAuthorizeViewController::supportedInterfaceOrientations() {
  return kit::Device::isTablet() ? kit::OrientationMask::Landscape : kit::OrientationMask::Portrait;
}

bool TCWBAuthorizeViewController::shouldAutorotate() { return kit::Device::isTablet(); }
