#pragma once
// What the account screens ask of the application core, which registers the hooks at launch (the
// share layer cannot reach the app delegate): re-opening the user database after a new user is
// signed in, and the two calls a sign-up without delegate sends afterwards. A hook nobody set does
// nothing.

#include <functional>
#include <string>

struct AccountHooks {
  std::function<void()> initUserDb;
  std::function<void(const std::string& userId)> updateUserInfo;
  std::function<void()> tabDDMenu;

  static AccountHooks& shared();
};
