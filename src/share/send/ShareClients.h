#pragma once
// The partner clients the share roads post through that the application core owns: the one Sina
// Weibo client. The app sets the hook at launch (this layer cannot reach the app delegate); unset,
// Sina Weibo posts fail as if not logged in.

#include <functional>

class SinaWeibo;

struct ShareClients {
  std::function<SinaWeibo*()> sinaweibo;

  static ShareClients& shared();
  SinaWeibo* sina() const { return sinaweibo ? sinaweibo() : nullptr; }
};
