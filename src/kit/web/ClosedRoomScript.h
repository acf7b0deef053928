#pragma once
// The script of the app's own that keeps a page a closed room (kit/ui/WebView.h): run in every
// frame of a page, in the page's own world, as its document is made, before any of the page's
// scripts (the engine module installs it, src/kit/web/WebEngineModule.cpp).

namespace kit::webengine {

// Its source text.
extern const char* const kClosedRoomScript;

}  // namespace kit::webengine
