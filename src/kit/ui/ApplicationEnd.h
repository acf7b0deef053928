#pragma once
// Work that must run while the application is still up, never from the program's exit handlers
// (ending a library whose own exit handlers may already have run by then: a static that ends a
// library from its destructor would). The shared kit::Application runs it once, in the order given:
// in terminate() after willTerminate, or in its destructor when the loop ended otherwise.
// Main thread.

#include <functional>

namespace kit {

void atApplicationEnd(std::function<void()> work);

}  // namespace kit
