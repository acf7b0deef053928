#pragma once
// WeChat's answer to a message a share screen handed over, still awaited when that screen was left:
// the wait outlives the screen. An answer ends it quietly; silence until its deadline (the end of
// the screen's own wait, wechat.answer_wait_seconds after the hand-off, on the kit clock) is told
// as the screen tells it, "微信发送异常，请稍候发送", so a message WeChat never took is never
// dropped in silence. Each wait is held here until it ends. Main thread only.

#include <cstddef>

#include "kit/Clock.h"

namespace share {

// Posted by the app with WeChat's answer (a std::shared_ptr<BaseResp>).
inline constexpr const char* kWeixinAnswerNotification = "WXAPIDelegateOnRespNotification";

class WeixinAnswerWait {
 public:
  // Waits for WeChat's next answer until `deadline`.
  static void awaitAlone(kit::Clock::TimePoint deadline);
  // The waits not yet ended.
  static std::size_t running();
  // Tests: ends every wait without a word.
  static void endAll();
};

}  // namespace share
