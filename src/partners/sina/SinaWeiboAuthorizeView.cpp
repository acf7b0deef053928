#include "partners/sina/SinaWeiboAuthorizeView.h"

#include <cmath>
#include <numbers>

#include "kit/CookieStore.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/ui/Keys.h"
#include "kit/ui/Application.h"
#include "kit/ui/Painter.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Window.h"
#include "model/StringHelper.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeiboRequest.h"

namespace {

constexpr const char* kOrientationNotification = "UIDeviceOrientationDidChangeNotification";

const kit::Color kDialogFill = kit::Color::grey(0.3, 0.8);
const kit::Color kDialogOutline = kit::Color::grey(0.3, 1.0);

double angleOf(kit::Orientation orientation) {
  switch (orientation) {
    case kit::Orientation::PortraitUpsideDown:
      return -std::numbers::pi;
    case kit::Orientation::LandscapeLeft:
      return std::numbers::pi / 2;
    case kit::Orientation::LandscapeRight:
      return 3 * std::numbers::pi / 2;
    default:
      return 0;
  }
}

// The window is laid out upright for the device held as it rests (a phone upright, a tablet on its
// side), so the dialog turns only by how far the interface has turned from that: a tablet's
// landscape interface needs no turn at all.
kit::Orientation restingOrientation() {
  return kit::Device::isTablet() ? kit::Orientation::LandscapeLeft : kit::Orientation::Portrait;
}

double rotationFor(kit::Orientation orientation) { return angleOf(orientation) - angleOf(restingOrientation()); }

// Whether the interface stands the other way round from the window's own width and height.
bool crossesWindow(kit::Orientation orientation) {
  return kit::isLandscape(orientation) != kit::isLandscape(restingOrientation());
}

bool isInterfaceOrientation(kit::Orientation o) { return kit::isPortrait(o) || kit::isLandscape(o); }

kit::Window* hostWindow() {
  if (auto* key = kit::Window::keyWindow()) return key;
  auto windows = kit::Window::windows();
  return windows.empty() ? nullptr : windows.front();
}

}  // namespace

std::shared_ptr<SinaWeiboAuthorizeView> SinaWeiboAuthorizeView::create(
    std::map<std::string, std::string> authParams, kit::Guarded<SinaWeiboAuthorizeViewDelegate> delegate) {
  return std::make_shared<SinaWeiboAuthorizeView>(std::move(authParams), delegate);
}

SinaWeiboAuthorizeView::SinaWeiboAuthorizeView(std::map<std::string, std::string> authParams,
                                               kit::Guarded<SinaWeiboAuthorizeViewDelegate> delegate)
    : delegate_(delegate), authParams_(std::move(authParams)) {
  // Only the open platform's cookies go: other sites' log-ins stay.
  kit::CookieStore::deleteCookiesForUrl(sina::settings::openPlatformUrl.string() + "/");
  if (auto it = authParams_.find("redirect_uri"); it != authParams_.end()) appRedirectURI_ = it->second;
  setBackgroundColor(kit::Color::clear());
  webView_ = std::make_shared<kit::WebView>();
  webView_->setDelegate(this);
  webView_->allowReturnAddress(appRedirectURI_);
  addSubview(webView_);
  closeButton_ = std::make_shared<kit::Button>(kCloseFrame);
  closeButton_->setImage(kit::imageNamed(kCloseImage));
  closeButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { cancel(); });
  addSubview(closeButton_);
  indicatorView_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  addSubview(indicatorView_);
}

SinaWeiboAuthorizeView::~SinaWeiboAuthorizeView() {
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
}

std::string SinaWeiboAuthorizeView::authorizeUrl() const {
  SinaWeiboParams params(authParams_.begin(), authParams_.end());
  return SinaWeiboRequest::serializeURL(sina::settings::openPlatformUrl.string() + "/2/oauth2/authorize", params,
                                        "GET");
}

void SinaWeiboAuthorizeView::show() {
  kit::Window* window = hostWindow();
  if (!window) {
    kit::logText(kit::LogLevel::Warning, "Sina Weibo log-in dialog: no window to show it in");
    return;
  }
  shown_ = true;
  webView_->loadRequest(authorizeUrl());
  auto* app = kit::Application::shared();
  sizeToFitOrientation(app ? app->statusBarOrientation() : kit::Orientation::Portrait);
  closeButton_->setFrame(kCloseFrame);
  webView_->setFrame(webFrame());
  auto background = std::make_shared<kit::View>(window->bounds());
  window->addSubview(background);
  background->addSubview(shared_from_this());
  modalBackgroundView_ = background;
  // The back key (Escape on the desktop) closes the page as its close button does.
  kit::keys::onBackKey(*background, [page = std::weak_ptr<kit::View>(shared_from_this())] {
    if (auto shown = page.lock()) static_cast<SinaWeiboAuthorizeView&>(*shown).cancel();
  });
  setTransform(kit::AffineTransform::rotation(rotationFor(previousOrientation_)));
  indicatorView_->setCenter(webView_->center());
  indicatorView_->startAnimating();
  kit::Device::beginGeneratingOrientationNotifications();
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), kOrientationNotification, [this](const kit::Notification&) { deviceOrientationDidChange(); });
}

void SinaWeiboAuthorizeView::hide() {
  if (!shown_) return;
  shown_ = false;
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard(), kOrientationNotification);
  webView_->stopLoading();
  // The dialog may be running one of its own calls (a navigation decision, the close button): it
  // leaves the window once that has returned.
  kit::runOnMain([self = std::static_pointer_cast<SinaWeiboAuthorizeView>(shared_from_this())] {
    auto background = self->modalBackgroundView_.lock();
    self->removeFromSuperview();
    if (background) background->removeFromSuperview();
  });
}

void SinaWeiboAuthorizeView::cancel() {
  hide();
  if (auto* d = delegate_.get()) d->authorizeViewDidCancel(*this);
}

bool SinaWeiboAuthorizeView::isRedirect(const std::string& url) const {
  if (appRedirectURI_.empty()) return false;
  if (url.starts_with(appRedirectURI_)) return true;
  return url.starts_with(sina::settings::openPlatformUrl.string() + "/2/oauth2/" + appRedirectURI_);
}

bool SinaWeiboAuthorizeView::shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType) {
  kit::log(kit::LogLevel::Debug, "url = %s", urlWithoutQuery(url).c_str());
  if (!isRedirect(url)) return true;
  if (SinaWeiboRequest::getParamValueFromUrl(url, "error_code")) {
    std::map<std::string, std::string> info;
    for (const char* key : kSinaWeiboFailureKeys)
      if (auto value = SinaWeiboRequest::getParamValueFromUrl(url, key)) info[key] = *value;
    hide();
    if (auto* d = delegate_.get()) d->authorizeViewDidFailWithErrorInfo(*this, info);
  } else if (auto code = SinaWeiboRequest::getParamValueFromUrl(url, "code")) {
    hide();
    if (auto* d = delegate_.get()) d->authorizeViewDidRecieveAuthorizationCode(*this, *code);
  }
  return false;
}

// A page loading again ("重试" on a page that did not answer) turns the indicator again.
void SinaWeiboAuthorizeView::webViewDidStartLoad(kit::WebView&) {
  if (shown_) indicatorView_->startAnimating();
}

// The page says it did not answer and offers to retry: the dialog stays for it.
void SinaWeiboAuthorizeView::webViewStoppedUnanswered(kit::WebView&) { indicatorView_->stopAnimating(); }

void SinaWeiboAuthorizeView::webViewDidFinishLoad(kit::WebView&) {
  indicatorView_->stopAnimating();
  updateWebOrientation();
}

void SinaWeiboAuthorizeView::didFailLoad(kit::WebView&, const kit::WebLoadFailure& failure) {
  indicatorView_->stopAnimating();
  // Once the dialog has its answer or was closed, the refused redirect is no failure.
  if (!shown_) return;
  // A page that did not load leaves nothing to tap but the close button: the log-in failed, and
  // the client tells its delegate why.
  kit::log(kit::LogLevel::Warning, "Sina Weibo log-in page did not load (%s %d): %s", failure.domain.c_str(),
           failure.code, urlWithoutQuery(failure.url).c_str());
  std::map<std::string, std::string> info{{"error", "page_load_failed"},
                                          {"error_code", std::to_string(kSinaWeiboSDKErrorCodePageLoadFailed)},
                                          {"error_description", failure.description},
                                          {"error_uri", urlWithoutQuery(failure.url)}};
  hide();
  if (auto* d = delegate_.get()) d->authorizeViewDidFailWithErrorInfo(*this, info);
}

kit::Rect SinaWeiboAuthorizeView::webFrame() const {
  // The page starts below the close button: a web page is drawn over every view beside it in a
  // real window, so a button it overlapped would show only its uncovered edge.
  const double top = kCloseFrame.maxY() + 2;
  return {11, top, frame().width() - 22, frame().height() - top - 10};
}

void SinaWeiboAuthorizeView::sizeToFitOrientation(kit::Orientation orientation) {
  auto* app = kit::Application::shared();
  const kit::Rect appFrame = app ? app->applicationFrame() : kit::Rect(0, 20, 320, 460);
  const double scale = kit::Device::isTablet() ? 0.9 : 1.0;
  double width = std::floor(appFrame.width() * scale);
  double height = std::floor(appFrame.height() * scale);
  if (crossesWindow(orientation)) std::swap(width, height);
  const kit::Point centre{std::ceil(appFrame.x() + appFrame.width() / 2),
                          std::ceil(appFrame.y() + appFrame.height() / 2)};
  setFrame({centre.x - width / 2, centre.y - height / 2, width, height});
  previousOrientation_ = orientation;
}

void SinaWeiboAuthorizeView::deviceOrientationDidChange() {
  const kit::Orientation orientation = kit::Device::orientation();
  if (orientation == previousOrientation_ || !isInterfaceOrientation(orientation)) return;
  kit::View::animate(
      lifeGuard(), 0.3,
      [this, orientation] {
        sizeToFitOrientation(orientation);
        setTransform(kit::AffineTransform::rotation(rotationFor(orientation)));
        webView_->setFrame(webFrame());
      },
      [](bool) {});
  updateWebOrientation();
}

void SinaWeiboAuthorizeView::updateWebOrientation() {
  const char* script = kit::isLandscape(previousOrientation_) ? "document.body.setAttribute('orientation', 90);"
                                                              : "document.body.removeAttribute('orientation');";
  webView_->evaluateJavaScript(script, [](const std::string&) {});
}

void SinaWeiboAuthorizeView::draw(kit::Painter& painter, const kit::Rect&) {
  // A plain grey panel with a one-point outline around the page.
  painter.setFillColor(kDialogFill);
  painter.fillRect(bounds());
  painter.setStrokeColor(kDialogOutline);
  painter.setLineWidth(1);
  painter.strokeRect({10, 11, bounds().width() - 20, bounds().height() - 21});
}
