#pragma once
// Web links a screen hands to the desktop (the store's review page, the maker's site): opened in the
// desktop's browser, or, when nothing on this computer can open them, an alert that says so and
// shows the address, so that a tap never does nothing.

#include <string>

namespace ui {

inline constexpr const char* kLinkNotOpenedTitle = "无法打开链接";

void openLinkOrSay(const std::string& url);

}  // namespace ui
