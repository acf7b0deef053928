#pragma once
// Pages and dialogs of the Renren client own themselves from being shown until they close: the
// keeper holds them meanwhile. A page lets go of itself on the next turn of the loop, never inside
// its own call (it may be answering one of its web view's questions at that moment).

#include <memory>

#include "kit/ui/ViewController.h"

namespace ROPageKeeper {

void keep(std::shared_ptr<kit::ViewController> page);
void release(kit::ViewController* page);
bool isKept(const kit::ViewController* page);
// How many pages are held (tests).
std::size_t count();

}  // namespace ROPageKeeper
