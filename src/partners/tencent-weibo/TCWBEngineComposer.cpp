// The engine's two composer entry points: log in first when needed (without waiting on the main
// loop), then present the composer over the root screen inside a navigation controller.

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/ui/NavigationController.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/composer/TCWBRebroadcastMsgViewController.h"
#include "partners/tencent-weibo/composer/TCWBRepeatViewController.h"

void TCWBEngine::UIBroadCastMsgWithContent(std::string content, std::optional<kit::Image> image,
                                           TCWBParams /*parReserved*/, TCWBPostCallbacks callbacks) {
  kit::log(kit::LogLevel::Info, "wbapi is %s", WBApi::isWeiboAppSupport() ? "YES" : "NO");
  afterLogIn([this, content = std::move(content), image = std::move(image), callbacks = std::move(callbacks)] {
    presentComposer(std::make_shared<TCWBRebroadcastMsgViewController>(
        kit::Guarded<TCWBEngine>(this, guard_.token()),
        TCWBRebroadcastMsgViewController::Parameters{callbacks, content, image}));
  });
}

void TCWBEngine::UICreatRebroadWithContent(std::string content, std::string imageRefURL, std::string videoImageRefURL,
                                           TCWBParams /*parReserved*/, TCWBPostCallbacks callbacks) {
  afterLogIn([this, content = std::move(content), imageRefURL = std::move(imageRefURL),
              videoImageRefURL = std::move(videoImageRefURL), callbacks = std::move(callbacks)] {
    presentComposer(std::make_shared<TCWBRepeatViewController>(
        kit::Guarded<TCWBEngine>(this, guard_.token()),
        TCWBRepeatViewController::Parameters{callbacks, content, imageRefURL, videoImageRefURL}));
  });
}

void TCWBEngine::afterLogIn(std::function<void()> present) {
  if (isLoggedIn()) {
    present();
    return;
  }
  logInWithDelegate(TCWBCallbacks{guard_.token(), this,
                                  [this, present](const kit::Value&) {
                                    if (isLoggedIn()) present();
                                  },
                                  [](const TCWBError*) {}});
}

// Over the root screen, or over whatever it still shows (a log-in page on its way out).
void TCWBEngine::presentComposer(std::shared_ptr<kit::ViewController> composer) {
  kit::ViewController* over = rootViewController_.get();
  if (!over) {
    kit::logText(kit::LogLevel::Warning, "Tencent Weibo: no screen to show the composer over");
    return;
  }
  while (over->presentedViewController()) over = over->presentedViewController();
  over->presentViewController(std::make_shared<kit::NavigationController>(std::move(composer)), true);
}
