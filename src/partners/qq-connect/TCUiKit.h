#pragma once
// The facade's front for the QQ Connect client's own screens: web dialogs through a TCWebViewKit,
// and the head-picture screen, either in a window of its own laid over the app (the app's windows
// moved aside until it closes) or as a screen handed to the caller. The picture and nick reach the
// screen a moment after it is made, as the client has always done it. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Image.h"
#include "kit/Timer.h"
#include "kit/ui/Window.h"
#include "partners/qq-connect/SetHeadImageViewController.h"
#include "partners/qq-connect/TCWebViewKit.h"

class TCUiKit {
 public:
  explicit TCUiKit(std::string appId);
  ~TCUiKit();
  TCUiKit(const TCUiKit&) = delete;
  TCUiKit& operator=(const TCUiKit&) = delete;

  // A head-picture screen for the caller to show; none without a picture. Replaces the one before.
  std::shared_ptr<SetHeadImageViewController> getHeadImageViewController(kit::Guarded<setHeadImageDelegate> delegate,
                                                                         const std::optional<kit::Image>& image,
                                                                         const std::string& fileName,
                                                                         const std::optional<std::string>& userNick);
  // The head-picture screen in this kit's own window; false without a picture or while the window
  // is up.
  bool popSetHeadImageViewWnd(kit::Guarded<setHeadImageDelegate> delegate, const std::optional<kit::Image>& image,
                              const std::string& fileName, const std::optional<std::string>& userNick);
  // A web dialog in a web kit's window (the kit is kept and reused).
  bool popWebViewWnd(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate);
  // A web page for the caller to show; any earlier web kit closes.
  std::shared_ptr<TCWebViewController> getWebViewController(std::string url, std::string title,
                                                            kit::Guarded<TCWebViewKitDelegate> delegate);

  // To the own window's head-picture screen, else to the one handed out; false when neither takes it.
  bool setViewControllerData(const kit::Dictionary* data);
  bool setViewControllerResponse(const APIResponse* response);

  // Closes the own window (the app's windows come back) and forgets the head-picture screen.
  void doClose();

  kit::Window* window() const { return window_.get(); }
  TCWebViewKit* webViewKit() const { return webViewKit_.get(); }
  SetHeadImageViewController* headImageViewController() const { return headImageViewController_.get(); }
  // The head-picture screen being shown: the own window's, else the one handed out.
  SetHeadImageViewController* headImageScreen() const;
  const std::string& appId() const { return appId_; }

 private:
  struct Handover {
    std::optional<kit::Image> image;
    std::optional<std::string> nick;
  };
  std::shared_ptr<SetHeadImageViewController> makeHeadImageScreen(kit::Guarded<setHeadImageDelegate> delegate,
                                                                  const std::string& fileName,
                                                                  const std::optional<std::string>& userNick);
  void scheduleHandover(std::chrono::milliseconds delay, Handover handover);
  void onTimerSetPic(const Handover& handover);
  TCUiViewControllerPro* screenTaking() const;
  void moveOtherWindowsOut();
  void moveOtherWindowsIn();
  void closeWindow();

  std::shared_ptr<kit::Window> window_;
  kit::Guarded<kit::Window> keywindow_;
  kit::Timer timer_;
  std::vector<kit::Window*> windowsArray_;
  std::shared_ptr<SetHeadImageViewController> headImageViewController_;
  std::unique_ptr<TCWebViewKit> webViewKit_;
  std::string appId_;
};
