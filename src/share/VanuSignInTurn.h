#pragma once
// One community sign-in at a time on this device. A log-in (the quick composer's) and a sign-up
// (which signs its new user in) each take the turn before their request is sent and hold it until
// their ending is stored and told, whether or not their screen is still up; a second from either
// road gets no turn, sends nothing and is told so ("VANU正在登录"), and the first ends as it would
// have. Without it, whichever answered last would be the community's user. Main thread.

#include <optional>

namespace share {

inline constexpr const char* kVanuSignInUnderWayTitle = "VANU正在登录";
inline constexpr const char* kVanuSignInUnderWayMessage = "上一次登录还没有结束，结束后会告诉你结果";

class VanuSignInTurn {
 public:
  // The turn, or nullopt while another sign-in holds it.
  static std::optional<VanuSignInTurn> take();
  // The alert that refuses a sign-in while another holds the turn.
  static void tellTaken();

  VanuSignInTurn(VanuSignInTurn&& other) noexcept;
  VanuSignInTurn& operator=(VanuSignInTurn&& other) noexcept;
  VanuSignInTurn(const VanuSignInTurn&) = delete;
  VanuSignInTurn& operator=(const VanuSignInTurn&) = delete;
  ~VanuSignInTurn();

  // Lets the next sign-in go; again, or from a turn moved away, nothing.
  void giveBack();

 private:
  VanuSignInTurn() = default;
  bool held_ = false;
};

}  // namespace share
