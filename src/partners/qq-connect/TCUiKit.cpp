/*
 * Puts up the head-picture screen and the web dialogs, and undoes what showing them changed. Both
 * ways of making a head-picture screen build it without its picture, then start the one shared
 * timer_, whose callback finds the current screen and gives it the picture and nick. For a screen
 * in a window of its own, the key window is remembered and the app's windows move aside first;
 * closing brings them back and returns the key. Web requests go through the one TCWebViewKit held
 * here.
 */
#include "partners/qq-connect/TCUiKit.h"

#include "kit/ui/Application.h"
#include "partners/qq-connect/TCDataReport.h"
#include "partners/qq-connect/TcApiTool.h"

namespace {
constexpr const char* kActionShown = "10653";
constexpr const char* kActionClosedWithNick = "10659";
constexpr const char* kActionClosedWithoutNick = "10661";
// The picture waits 100 ms for a screen handed to the caller and 10 ms for one in the own window.
constexpr auto kScreenHandover = std::chrono::milliseconds(100);
constexpr auto kWindowHandover = std::chrono::milliseconds(10);
}  // namespace

TCUiKit::TCUiKit(std::string appId) : appId_(std::move(appId)) {}

TCUiKit::~TCUiKit() {
  if (window_) {
    // closeWindow() empties windowsArray_, which the move back passes to TcApiTool, so the move
    // has to come first.
    moveOtherWindowsIn();
    closeWindow();
  }
}

std::shared_ptr<SetHeadImageViewController> TCUiKit::makeHeadImageScreen(kit::Guarded<setHeadImageDelegate> delegate,
                                                                         const std::string& fileName,
                                                                         const std::optional<std::string>& userNick) {
  auto screen = std::make_shared<SetHeadImageViewController>();
  screen->setFileName(fileName.empty() ? kHeadImageDefaultFileName : fileName);
  if (userNick && !userNick->empty()) screen->setNick(*userNick);
  screen->setDelegate(delegate);
  screen->setAppId(appId_);
  return screen;
}

std::shared_ptr<SetHeadImageViewController> TCUiKit::getHeadImageViewController(
    kit::Guarded<setHeadImageDelegate> delegate, const std::optional<kit::Image>& image, const std::string& fileName,
    const std::optional<std::string>& userNick) {
  // Without a picture nothing is touched: the screen of an earlier call stays stored.
  if (!image || image->isNull()) return nullptr;
  headImageViewController_ = makeHeadImageScreen(delegate, fileName, userNick);
  TCDataReport::reportData(false, std::string(kActionShown), appId_);
  scheduleHandover(kScreenHandover, {image, userNick});
  return headImageViewController_;
}

bool TCUiKit::popSetHeadImageViewWnd(kit::Guarded<setHeadImageDelegate> delegate,
                                     const std::optional<kit::Image>& image, const std::string& fileName,
                                     const std::optional<std::string>& userNick) {
  if (!image || image->isNull() || window_) return false;
  // Taken before makeKeyAndVisible(), after which the key window would be this kit's own.
  if (kit::Window* key = kit::Window::keyWindow()) keywindow_ = kit::Guarded<kit::Window>(key);
  moveOtherWindowsOut();
  window_ = std::make_shared<kit::Window>(kit::Screen::bounds());
  window_->setWindowLevel(kit::WindowLevel::Normal);
  window_->setRootViewController(makeHeadImageScreen(delegate, fileName, userNick));
  window_->makeKeyAndVisible();
  // A plain pointer that does not keep the window alive; closeWindow() empties the list as it lets
  // the window go.
  windowsArray_.push_back(window_.get());
  TCDataReport::reportData(false, std::string(kActionShown), appId_);
  scheduleHandover(kWindowHandover, {image, userNick});
  return true;
}

void TCUiKit::scheduleHandover(std::chrono::milliseconds delay, Handover handover) {
  // The callback owns its handover, since the references the caller passed in may be gone when the
  // timer fires.
  timer_.start(delay, false, [this, handover = std::move(handover)] { onTimerSetPic(handover); });
}

SetHeadImageViewController* TCUiKit::headImageScreen() const {
  if (window_) {
    if (auto* screen = dynamic_cast<SetHeadImageViewController*>(window_->rootViewController())) return screen;
  }
  return headImageViewController_.get();
}

void TCUiKit::onTimerSetPic(const Handover& handover) {
  timer_.stop();
  // Looked up when the timer fires, not when it starts: after doClose() there is no screen left to
  // find, and the handover is dropped.
  SetHeadImageViewController* screen = headImageScreen();
  if (!screen) return;
  if (handover.nick) screen->setNick(*handover.nick);
  if (handover.image) screen->setImage(*handover.image);
}

bool TCUiKit::popWebViewWnd(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate) {
  if (webViewKit_) return webViewKit_->openWithUrl(std::move(url), std::move(title), delegate);
  webViewKit_ = std::make_unique<TCWebViewKit>(std::move(url), std::move(title), delegate);
  return webViewKit_->open();
}

std::shared_ptr<TCWebViewController> TCUiKit::getWebViewController(std::string url, std::string title,
                                                                   kit::Guarded<TCWebViewKitDelegate> delegate) {
  // Closed before it is replaced so that its delegate still hears of the end; the web kit's
  // destructor clears the delegate first and closes without telling it.
  if (webViewKit_) webViewKit_->doCloseWithNotAnimation();
  webViewKit_ = std::make_unique<TCWebViewKit>();
  return webViewKit_->getViewControllerWithUrl(std::move(url), std::move(title), delegate);
}

TCUiViewControllerPro* TCUiKit::screenTaking() const {
  if (window_) {
    if (auto* root = dynamic_cast<TCUiViewControllerPro*>(window_->rootViewController())) return root;
  }
  return headImageViewController_.get();
}

bool TCUiKit::setViewControllerData(const kit::Dictionary* data) {
  TCUiViewControllerPro* screen = data ? screenTaking() : nullptr;
  return screen && screen->setViewControllerData(*data);
}

bool TCUiKit::setViewControllerResponse(const APIResponse* response) {
  TCUiViewControllerPro* screen = response ? screenTaking() : nullptr;
  return screen && screen->setViewControllerResponse(response);
}

void TCUiKit::doClose() {
  if (window_) {
    moveOtherWindowsIn();
    closeWindow();
  }
  // A caller that holds the handed-out screen keeps it alive; this kit just stops finding it.
  headImageViewController_.reset();
}

// The app's windows move aside at once; the own window, made after, stays.
void TCUiKit::moveOtherWindowsOut() {
  windowsArray_.clear();
  TcApiTool::MoveAllWindowOutOfScreen(windowsArray_, false);
}

void TCUiKit::moveOtherWindowsIn() {
  TcApiTool::MoveAllWindowIntoScreen(windowsArray_, false);
  windowsArray_.clear();
}

void TCUiKit::closeWindow() {
  if (!window_) return;
  std::shared_ptr<kit::Window> window = std::move(window_);
  // Reported while the root is still in place, because the screen's nick decides between 10659 and
  // 10661.
  if (auto* screen = dynamic_cast<SetHeadImageViewController*>(window->rootViewController()))
    TCDataReport::reportData(false, std::string(screen->nick() ? kActionClosedWithNick : kActionClosedWithoutNick),
                             appId_);
  window->setRootViewController(nullptr);
  window->setHidden(true);
  if (kit::Window* key = keywindow_.get()) key->makeKeyWindow();
  keywindow_ = nullptr;
  // With window_ empty, headImageScreen() falls back to the handed-out screen, so a picture still
  // pending for the window's screen could land there.
  timer_.stop();
  windowsArray_.clear();
}
