#pragma once
// The community's "请登录或注册" sheet and its way to the sign-up screen, for every screen where a
// user who is not logged in to the community meets it. The sign-up screen is made through the kit's
// screen factory ("RegViewController"), so this layer does not depend on the share layer.

#include <functional>

#include "kit/ui/ViewController.h"

namespace ui {

inline constexpr const char* kSignInSheetTitle = "请登录或注册";
inline constexpr int kSignInSheetTag = 1234;
inline constexpr int kSignInSheetLogIn = 0;
inline constexpr int kSignInSheetSignUp = 1;

// Without a community log-in shows the sheet over `screen`: "登录" runs `logIn`, "注册" presents
// the sign-up screen, "取消" does nothing. Returns whether it showed. Nothing runs once `screen` is gone.
bool showCommunitySignInSheet(kit::ViewController& screen, std::function<void()> logIn);

// The sign-up screen as the root of a new navigation controller, presented modally (animated) from
// `screen`'s navigation controller, else from `screen`.
void presentSignUp(kit::ViewController& screen);

}  // namespace ui
