#include "walk/CoverWalk.h"

#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/View.h"
#include "partners/qq-connect/TCWebViewKit.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/SearchViewController.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceViewController.h"
#include "share/screens/SendViewController.h"
#include "share/screens/ShareViewController.h"
#include "share/send/BlogQuickSendViewController.h"
#include "tablet/screens/SearchViewController_ipad.h"
#include "tablet/shell/LeveyTabBar.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/PTTabBarController.h"
#include "walk/BurstRoutes.h"
#include "walk/Walker.h"

namespace walk::cover {
namespace {

using burst::Target;

// The share screen from 购物单 with the line typed in it, the text view keeping the keyboard.
bool shareScreenTyped(Walker& w) {
  if (!burst::toListShare(w)) return false;
  auto* share = w.topAs<SendViewController>();
  if (!share) return w.fail("the share screen is not on top");
  if (!w.tap(share->textView(), "the share screen's text")) return false;
  w.type(burst::kTypedLine);
  return w.waitForStill("the share screen with its line");
}

// A network's button in the share screen's strip, paged into view when it lies on the strip's next
// page (QQ空间's).
kit::View* stripButton(Walker& w, int network) {
  auto* share = w.topAs<SendViewController>();
  if (!share) {
    w.fail("the share screen is not on top for its strip");
    return nullptr;
  }
  kit::View& button = share->networkButton(network);
  const auto touchable = [&] { return kit::simulate::canTouch(button, button.bounds().center()); };
  if (touchable()) return &button;
  kit::ScrollView& strip = share->shareStrip();
  if (!w.drag(strip, -strip.bounds().width() * 0.6, 0, "the share strip")) return nullptr;
  return w.waitFor("the strip's next page", [&] { return touchable() && !strip.isDecelerating(); }) ? &button : nullptr;
}

// The log-in page a tap on `control` opens, loaded and at rest.
bool pageFrom(Walker& w, kit::View* control, const std::string& what) {
  if (!control) return w.fail(what + "'s way to its log-in page is not shown");
  return w.tap(*control, what) && w.waitForPageLoaded(what + "'s log-in page") &&
         w.waitForStill(what + "'s log-in page");
}

bool pageShows(Walker& w) { return w.shows(Find::byClass("WebView")); }

// Each network's log-in page: its strip button on the share screen, its row in 分享设置, and its
// own close control.
struct Network {
  const char* name;
  int strip;
  int row;
  Find close;
};
const Network kNetworks[] = {
    {"Sina Weibo", SendViewController::kSina, ShareViewController::kSinaRow,
     Find::byPicture(SinaWeiboAuthorizeView::kCloseImage)},
    {"Tencent Weibo", SendViewController::kTencent, ShareViewController::kTencentRow, Find::byText("取消")},
    {"QQ Connect", SendViewController::kQZone, ShareViewController::kQZoneRow, Find::byText(kTencentCloseTitle)},
};

std::function<std::optional<Target>(Walker&)> closedBy(Find close, std::string what) {
  return [close = std::move(close), what = std::move(what)](Walker& w) {
    return burst::targetAt(w, w.waitToSee(close), what);
  };
}

// The popover's layer beside its panel, where a tap closes it.
std::optional<Target> besidePopover(Walker& w) {
  kit::View* layer = w.find(Find::byClass("PopoverBackgroundView"));
  return burst::targetAt(w, layer, "beside the popover",
                         layer ? std::optional<kit::Point>({8, layer->bounds().height() - 8}) : std::nullopt);
}

bool popoverShows(Walker& w) { return w.shows(Find::byClass("PopoverBackgroundView")); }

bool detailShare(Walker& w) {
  auto* detail = w.topAs<CookbookDetailViewController>();
  kit::View* share = detail ? detail->dock().viewWithTag(CookbookDetailViewController::kShareTag) : nullptr;
  return share ? w.tap(*share, "the detail's 分享") : w.fail("the detail has no 分享");
}

// The phone's share chooser, slid up to rest at the bottom of the recipe.
kit::View* chooserPanel(Walker& w) {
  kit::View* background = w.find(Find::byPicture("shbg.png"));
  kit::View* panel = background ? background->superview() : nullptr;
  return panel && panel->superview() &&
                 panel->frame().y() ==
                     panel->superview()->bounds().height() - BlogQuickSendViewController::kChooserHeight
             ? panel
             : nullptr;
}

// Whether the chooser, or the composer's cover it leaves in going, still lies over the recipe: until
// both have gone the dock's 分享 takes no finger.
bool chooserCovers(Walker& w) {
  auto* detail = w.topAs<CookbookDetailViewController>();
  kit::View* share = detail ? detail->dock().viewWithTag(CookbookDetailViewController::kShareTag) : nullptr;
  return w.shows(Find::byPicture("shbg.png")) || !share || !kit::simulate::canTouch(*share, share->bounds().center());
}

// The tablet's settings popover from the home's 更多.
bool settingsPopover(Walker& w) {
  return w.tap(Find::byText("更多")) && w.waitToSee(Find::byText("分享设置")) && w.waitForStill("the settings popover");
}

// The network turned off, as the user's machine may lose it: the voice search's dialog then shows its
// error face at once and waits there for the user, where with a network its listening would end on
// its own within a row.
void networkOff() {
  kit::Settings::setOverride("network.kind", "none");
  kit::Reachability::shared().refresh();
}

// The voice search on show: the phone's screen on top, or the tablet's panel over the search tab.
VoiceViewController* voiceShown(Walker& w) {
  if (auto* phone = w.topAs<VoiceViewController>()) return phone;
  auto* search = w.topAs<SearchViewController_ipad>();
  return search ? dynamic_cast<VoiceViewController*>(search->voiceScreen()) : nullptr;
}

bool dialogShows(Walker& w) {
  VoiceViewController* voice = voiceShown(w);
  return voice && voice->dialogShown();
}

// The listening dialog from the voice search's speak button, on its error face (the network off).
bool listeningDialog(Walker& w) {
  VoiceViewController* voice = voiceShown(w);
  if (!voice) return w.fail("the voice search is not shown");
  return w.tap(voice->speakButton(), "the voice search's speak button") &&
         w.waitFor("the listening dialog", [&] { return dialogShows(w); }) && w.waitForStill("the listening dialog");
}

std::optional<Target> dialogCancel(Walker& w) {
  std::shared_ptr<VoiceRecognizeControl> dialog = dialogShows(w) ? VoiceRecognize::sharedRecognize() : nullptr;
  return burst::targetAt(w, dialog ? w.find(Find::byText("取消").in(*dialog)) : nullptr, "the dialog's 取消");
}

// The phone's 语音搜索 from 搜索's microphone, its dialog (which listens as the screen opens) closed
// by its 取消.
bool phoneVoiceScreen(Walker& w) {
  if (!burst::toPhoneHome(w)) return false;
  auto* shell = dynamic_cast<PTTabBarController*>(w.window().rootViewController());
  if (!shell) return w.fail("the phone's tab shell is not the window's root");
  if (!w.tap(shell->tabButton(1), "搜索's tab button")) return false;
  auto* search = w.waitForScreen<SearchViewController>("搜索");
  if (!search || !w.waitForStill("搜索")) return false;
  networkOff();
  if (!w.tap(search->voiceButton(), "搜索's microphone") ||
      !w.waitFor("语音搜索 and its dialog", [&] { return dialogShows(w); }) || !w.waitForStill("the dialog"))
    return false;
  const std::optional<Target> cancel = dialogCancel(w);
  if (!cancel) return false;
  kit::simulate::tapScreen(cancel->at);
  return w.waitFor("the dialog closes", [&] { return !dialogShows(w); }) && w.waitForStill("语音搜索");
}

// The tablet's voice panel from 搜索's 音, waiting for its speak button.
bool tabletVoicePanel(Walker& w) {
  if (!burst::toTabletHome(w)) return false;
  auto* shell = dynamic_cast<LeveyTabBarController*>(w.window().rootViewController());
  if (!shell || shell->tabBar().buttons().size() < 3) return w.fail("the tablet's tab bar has no 搜索");
  if (!w.tap(*shell->tabBar().buttons()[2], "搜索's tab button")) return false;
  auto* search = w.waitForScreen<SearchViewController_ipad>("搜索");
  if (!search || !w.waitForStill("搜索")) return false;
  networkOff();
  return w.tap(search->voiceButton(), "搜索's 音") &&
         w.waitFor("the voice panel", [&] { return voiceShown(w) != nullptr; }) && w.waitForStill("the voice panel");
}

}  // namespace

std::vector<Layer> phonePageLayers() {
  std::vector<Layer> layers;
  for (const Network& n : kNetworks)
    layers.push_back({std::string(n.name) + " page over the share screen", burst::putTwoRecipesOnTheList,
                      shareScreenTyped,
                      [strip = n.strip, name = n.name](Walker& w) { return pageFrom(w, stripButton(w, strip), name); },
                      pageShows, closedBy(n.close, std::string(n.name) + "'s close")});
  for (const Network& n : kNetworks)
    layers.push_back({std::string(n.name) + " page over 分享设置",
                      {},
                      burst::toShareSettings,
                      [row = n.row, name = n.name](Walker& w) {
                        auto* screen = w.topAs<ShareViewController>();
                        if (!screen) return w.fail("分享设置 is not on top");
                        return pageFrom(w, screen->tableView().cellForRow({0, row}), name);
                      },
                      pageShows,
                      closedBy(n.close, std::string(n.name) + "'s close")});
  return layers;
}

std::vector<Layer> phoneLayers() {
  return {
      {"alert over the share screen", burst::putTwoRecipesOnTheList, shareScreenTyped,
       [](Walker& w) {
         auto* share = w.topAs<SendViewController>();
         if (!share) return w.fail("the share screen is not on top");
         return w.tap(share->sendButton(), "the share screen's 分享") &&
                w.waitFor("the alert", [] { return Walker::alertShown(); }) && w.waitForStill("the alert");
       },
       [](Walker&) { return Walker::alertShown(); }, closedBy(Find::byText("确定"), "the alert's 确定")},
      {"the recipe's share chooser",
       {},
       burst::toCategoryRecipe,
       [](Walker& w) {
         return detailShare(w) && w.waitFor("the chooser at rest", [&] { return chooserPanel(w) != nullptr; }) &&
                w.waitForStill("the chooser");
       },
       chooserCovers,
       [](Walker& w) -> std::optional<Target> {
         kit::View* panel = chooserPanel(w);
         return burst::targetAt(w, panel ? panel->viewWithTag(BlogQuickSendViewController::kItemCancel) : nullptr,
                                "the chooser's cancel");
       }},
      {"the listening dialog over 语音搜索", {}, phoneVoiceScreen, listeningDialog, dialogShows, dialogCancel},
  };
}

std::vector<Layer> tabletLayers() {
  return {
      {"share popover over the detail",
       {},
       burst::toTabletDetail,
       [](Walker& w) {
         return detailShare(w) && w.waitToSee(Find::byClass("PopoverBackgroundView")) &&
                w.waitForStill("the share popover");
       },
       popoverShows,
       besidePopover},
      {"settings popover over the home", {}, burst::toTabletHome, settingsPopover, popoverShows, besidePopover},
      {"the listening dialog over the voice panel", {}, tabletVoicePanel, listeningDialog, dialogShows, dialogCancel},
  };
}

std::vector<Layer> tabletPageLayers() {
  return {
      {"Sina Weibo page over the settings popover",
       {},
       [](Walker& w) { return burst::toTabletHome(w) && settingsPopover(w); },
       [](Walker& w) {
         kit::View* panel = w.find(Find::byClass("PopoverContainerView"));
         return pageFrom(w, panel ? w.find(Find::byText("新浪微博").in(*panel)) : nullptr, "Sina Weibo");
       },
       pageShows,
       closedBy(Find::byPicture(SinaWeiboAuthorizeView::kCloseImage), "Sina Weibo's close")},
  };
}

std::string shown(Walker& w, const Layer& layer) {
  // The tablet's voice panel is laid on the window over the search tab, not a screen of its own.
  const bool voicePanel = voiceShown(w) && !w.topAs<VoiceViewController>();
  // Keys turn no strip, and the route to a partner's page turns the share screen's to reach that
  // network before the page covers it: the strip's page is no part of what keys may change here.
  return burst::shownScreen(w, false) + (voicePanel ? " + voice panel" : "") +
         (layer.shows(w) ? " + " + layer.name : "");
}

}  // namespace walk::cover
