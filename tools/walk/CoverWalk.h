#pragma once
// The layers of the cover walk (tests/walk/CoverWalkTest.cpp): every kind of layer that can cover a
// screen of the app (the partner log-in pages over the share screen and over 分享设置, an alert, the
// recipe's share chooser, the voice search's listening dialog, the tablet's popovers and the log-in
// page in one), each reached from a
// fresh start as the user's walk reaches it. Keys and the back button pressed over a layer, and its
// own close control clicked, must leave the screen beneath as it was, the layer closed once a burst.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "walk/BurstWalk.h"

namespace walk {

class Walker;

namespace cover {

struct Layer {
  std::string name;
  // Puts in the emptied home what the screen beneath needs (recipes on the shopping list); none for
  // a fresh home.
  std::function<void()> seed;
  // From a fresh start to the screen the layer covers, at rest, with what the user types there
  // typed (the share screen's line).
  std::function<bool(Walker&)> beneath;
  // The layer laid over the screen beneath, at rest (a page loaded).
  std::function<bool(Walker&)> open;
  // Whether the layer still covers the screen.
  std::function<bool(Walker&)> shows;
  // The layer's own close control.
  std::function<std::optional<burst::Target>(Walker&)> close;
};

// The Sina Weibo, Tencent Weibo and QQ Connect log-in pages over the share screen (a line typed)
// and over 分享设置.
std::vector<Layer> phonePageLayers();
// The share screen's alert (分享 with no network picked, over the typed line), the recipe's share
// chooser and the voice search's listening dialog over 语音搜索 (the network off).
std::vector<Layer> phoneLayers();
// The share popover over the detail, the settings popover over the home, and the listening dialog
// over the voice panel (the network off).
std::vector<Layer> tabletLayers();
// Sina Weibo's log-in page over the settings popover: a run of its own, as pages load slowly.
std::vector<Layer> tabletPageLayers();

// What the user sees: the screen on top with what covers it and what was typed on it
// (burst::shownScreen), and whether `layer` still covers it.
std::string shown(Walker& w, const Layer& layer);

}  // namespace cover
}  // namespace walk
