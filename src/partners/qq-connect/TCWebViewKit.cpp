/*
 * Runs a web page in a window that slides over the app, and stands between the page and the kit's
 * delegate. open() builds page and window off screen, slides the window in and moves the app's
 * windows aside; close() reverses both, and closeWindow() then takes the window apart. Closing can
 * start at the button, in the caller or in the page itself, and these paths call into each other,
 * so window_ and isClosing_ decide which call does the work.
 */
#include "partners/qq-connect/TCWebViewKit.h"

#include "kit/ui/Keys.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationItem.h"
#include "partners/qq-connect/TCWebNavigationController.h"
#include "partners/qq-connect/TcApiTool.h"

namespace {
constexpr double kSlideInSeconds = 0.2;
constexpr double kSlideOutSeconds = 0.3;
}  // namespace

TCWebViewKit::TCWebViewKit(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate)
    : requestUrl_(std::move(url)), webTitle_(std::move(title)), delegate_(delegate) {}

TCWebViewKit::~TCWebViewKit() {
  // Both delegates are cleared before the window goes, so taking it down reports nothing. The page
  // may also be held by a caller and outlive this kit.
  delegate_ = nullptr;
  if (webViewController_) webViewController_->setDelegate(nullptr);
  if (window_) {
    moveOtherWindowsIn(false);
    closeWindow();
  }
}

bool TCWebViewKit::open() {
  closeWindow();
  // Asked after closeWindow() has handed the key back and before the new window takes it, so this
  // kit's own window is not the one remembered.
  if (kit::Window* key = kit::Window::keyWindow()) keywindow_ = kit::Guarded<kit::Window>(key);
  kit::Rect frame = kit::Screen::bounds();
  // Starts one screen width to the left: on a screen 320 wide, x goes from 0 to -320, and the
  // slide brings it back to 0.
  frame.origin.x -= frame.size.width;
  window_ = std::make_shared<kit::Window>(frame);
  window_->setWindowLevel(kit::WindowLevel::Normal);

  webViewController_ = std::make_shared<TCWebViewController>();
  // Address and title have to be in place before the window shows the page, whose viewDidLoad()
  // starts loading at once.
  webViewController_->setRequestURLStr(requestUrl_);
  webViewController_->setWebTitle(webTitle_);
  webViewController_->setDelegate(this);
  webViewController_->navigationItem().setTitle(webTitle_);
  // The button and key callbacks hold a plain this, so they ask the token first whether the kit
  // still lives.
  const kit::LifeToken token = kitGuard_.token();
  webViewController_->navigationItem().setLeftBarButtonItem(
      std::make_shared<kit::BarButtonItem>(kTencentCloseTitle, kit::BarButtonItemStyle::Bordered, [token, this] {
        if (token.alive()) onClickClose();
      }));
  // The back key (Escape on the desktop) closes the page as its close button does.
  kit::keys::onBackKey(*webViewController_, [token, this] {
    if (token.alive()) onClickClose();
  });
  window_->setRootViewController(std::make_shared<TCWebNavigationController>(webViewController_));
  window_->makeKeyAndVisible();
  TcApiTool::MoveWindowAnimation(*window_, 0, kit::Screen::bounds(), kSlideInSeconds);
  moveOtherWindowsOut();
  return true;
}

bool TCWebViewKit::openWithUrl(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate) {
  requestUrl_ = std::move(url);
  webTitle_ = std::move(title);
  delegate_ = delegate;
  return open();
}

std::shared_ptr<TCWebViewController> TCWebViewKit::getViewControllerWithUrl(
    std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate) {
  requestUrl_ = std::move(url);
  webTitle_ = std::move(title);
  delegate_ = delegate;
  webViewController_ = std::make_shared<TCWebViewController>();
  webViewController_->setRequestURLStr(requestUrl_);
  webViewController_->setWebTitle(webTitle_);
  // Questions and failures still pass through this kit to its delegate, though there is no window
  // for it to close.
  webViewController_->setDelegate(this);
  return webViewController_;
}

void TCWebViewKit::loadURL(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate) {
  requestUrl_ = std::move(url);
  webTitle_ = std::move(title);
  delegate_ = delegate;
  if (!webViewController_) {
    open();
    return;
  }
  webViewController_->setWebTitle(webTitle_);
  // Set again because the page forgets its delegate once it has reported its end.
  webViewController_->setDelegate(this);
  webViewController_->setRequestURLStr(requestUrl_);
  webViewController_->loadURL();
}

void TCWebViewKit::onClickClose() {
  if (webViewController_) webViewController_->doClose();
  // Usually the page's report has already started the close, and this call returns at once. It
  // does the work when there is no page or the page no longer has a delegate.
  doClose();
}

void TCWebViewKit::doClose() { close(true); }

void TCWebViewKit::doCloseWithNotAnimation() { close(false); }

void TCWebViewKit::close(bool animated) {
  if (!window_ || isClosing_) return;
  isClosing_ = true;
  // Counts closes that pass the check above; open() and the destructor call closeWindow() directly
  // and are not counted.
  ++closeCount_;
  // Has to come before moveWindowOut(): without animation that runs closeWindow() at once, which
  // empties windowsArray_, and the move back would then do nothing and leave the app's windows
  // aside.
  moveOtherWindowsIn(animated);
  moveWindowOut(animated);
}

// The app's windows move aside by one screen width; this kit's own window stays.
void TCWebViewKit::moveOtherWindowsOut() {
  windowsArray_ = {window_.get()};
  TcApiTool::MoveAllWindowOutOfScreen(windowsArray_, true);
}

void TCWebViewKit::moveOtherWindowsIn(bool animated) {
  // An empty list means nothing is aside, either because no window was opened or because the move
  // back has already run.
  if (windowsArray_.empty()) return;
  TcApiTool::MoveAllWindowIntoScreen(windowsArray_, animated);
  windowsArray_.clear();
}

void TCWebViewKit::moveWindowOut(bool animated) {
  kit::Rect frame = window_->frame();
  frame.origin.x -= kit::Screen::bounds().size.width;
  if (!animated) {
    window_->setFrame(frame);
    closeWindow();
    return;
  }
  kit::Window* window = window_.get();
  TcApiTool::NoteWindowSlide(kSlideOutSeconds);
  kit::View::animate(
      kitGuard_, kSlideOutSeconds, [window, frame] { window->setFrame(frame); },
      [this](bool finished) {
        if (finished) closeWindow();
      });
}

void TCWebViewKit::closeWindow() {
  if (!window_) return;
  // Taken first: a close the page's last callback asks for finds no window and does nothing.
  std::shared_ptr<kit::Window> window = std::move(window_);
  // Also set here for calls that skip close(), so a delegate told during the teardown sees
  // isClosing() as true.
  isClosing_ = true;
  if (kit::Window* key = keywindow_.get()) key->makeKeyWindow();
  keywindow_ = nullptr;
  // The page disappears with the root and tells this kit, with its last error.
  window->setRootViewController(nullptr);
  window->setHidden(true);
  windowsArray_.clear();
  // Cleared after the root is removed, since the page needs it to report its end; a caller still
  // holding the page gets no more calls through this kit.
  if (webViewController_) webViewController_->setDelegate(nullptr);
  webViewController_.reset();
  isClosing_ = false;
}

void TCWebViewKit::webViewControllerDidClose(TCWebViewController&, const std::optional<TencentError>& lastError) {
  // With the button the delegate hears this before the window slides out; after a plain doClose()
  // it hears it when the slide is over and the page disappears.
  if (TCWebViewKitDelegate* delegate = delegate_.get()) delegate->webViewKitDidFinished(*this, lastError);
  // Finds no window when closeWindow() caused this report, and returns.
  doClose();
}

void TCWebViewKit::webViewControllerDidFailLoad(TCWebViewController&, const TencentError& error) {
  TCWebViewKitDelegate* delegate = delegate_.get();
  if (!delegate) return;
  // A cancelled load goes out as a content error. A bad server response, for example, matches
  // neither test and goes out as a network error.
  if (error.domain == kTencentUrlErrorDomain && error.code == TencentUrlError::kCancelled)
    delegate->webViewKitDidLoadWithContentError(*this, error);
  else if (error.domain == kWebKitErrorDomain && error.code == kWebKitFrameLoadInterrupted)
    return;
  else
    delegate->webViewKitDidLoadWithNetworkError(*this, error);
}

bool TCWebViewKit::webViewControllerShouldStartLoad(TCWebViewController&, const std::string& url,
                                                    kit::WebNavigationType type) {
  TCWebViewKitDelegate* delegate = delegate_.get();
  // Without a delegate every navigation is allowed.
  return !delegate || delegate->webViewKitShouldStartLoad(*this, url, type);
}
