#pragma once
// Signing up to the community as a user does, on the sign-up screen the settings open ("注册" in the
// "请登录或注册" sheet): the fields tapped and typed through kit::simulate, Return on the password
// submitting the form.

#include <gtest/gtest.h>

#include <utility>

#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/ViewController.h"
#include "share/RegViewController.h"
#include "support/PastDoubleClick.h"

namespace testsupport {

// Fills in and submits the sign-up screen that `presenter` shows in a navigation controller of its
// own, for the e-mail `email`. Fails the test (call it inside ASSERT_NO_FATAL_FAILURE) when no such
// screen is shown.
inline void signUpToCommunity(kit::ViewController& presenter, const char* email = "cook@example.com") {
  auto* signUpNav = dynamic_cast<kit::NavigationController*>(presenter.presentedViewController());
  ASSERT_NE(signUpNav, nullptr);
  auto* signUp = dynamic_cast<RegViewController*>(signUpNav->topViewController());
  ASSERT_NE(signUp, nullptr);
  kit::simulate::layoutAll();
  // A screen just shown may still hold presses for the double-click interval: a fast machine's
  // first tap would otherwise land inside it and be dropped.
  ASSERT_TRUE(pastDoubleClick());
  for (auto [field, text] : {std::pair{signUp->email(), email}, std::pair{signUp->nickName(), "小厨"},
                             std::pair{signUp->passWord(), "secret-pass"}}) {
    ASSERT_TRUE(field && kit::simulate::tap(*field));
    // Typed over what the form kept from an earlier opening (kit/ui/Drafts.h).
    kit::simulate::pressCtrl('a');
    kit::simulate::typeText(text);
  }
  kit::simulate::pressReturn();
}

}  // namespace testsupport
