#pragma once
// The controls of the burst walk (tests/walk/BurstWalkTest.cpp): each is reached from a fresh start
// as the user's walk reaches it, then clicked once or in a burst with the real pointer, and what the
// burst leaves is set against what one click leaves. Which screens and controls it covers, and why
// not every one: docs/testing.md.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Geometry.h"

namespace walk {

class Walker;

namespace burst {

// Where the pointer clicks: a point of the screen (the desktop window's points).
struct Target {
  kit::Point at;
};

struct Control {
  std::string name;
  // Reaches the control from a fresh start (the first-run guide showing, an update on offer); none
  // when a step could not be done (the walker holds the failures).
  std::function<std::optional<Target>(Walker&)> reach;
  // Puts in the emptied home what the control needs before the app launches (entries on the
  // shopping list, bound share accounts); none for a control a fresh home reaches.
  std::function<void()> seed;
  // Waits for what the clicks end in when settling cannot see it (a screen that closes on a timer
  // of its own), before the outcome is read; false, with the failure in the walker, when it does
  // not come. None when a settled app is the end.
  std::function<bool(Walker&)> ended;
};

std::vector<Control> phoneControls();
// Controls that need a seeded home: the shopping list's delete and 清空, the share settings with
// Sina Weibo and Tencent Weibo bound (`bindAccounts` binds them in the emptied home), the share
// screen's @ and 分享 with both.
std::vector<Control> seededPhoneControls(const std::function<void()>& bindAccounts);
// The partner log-in pages the share screen opens with neither account bound, over the text typed
// on it (the shopping list seeded): a run of their own, as every page takes long to load. Each run
// ends once the page has closed, back on the share screen with that text and no alert.
std::vector<Control> partnerLogInControls();
std::vector<Control> tallPhoneControls();
// The tablet's controls; the detail's 分享 with Sina Weibo and Tencent Weibo bound.
std::vector<Control> tabletControls(const std::function<void()>& bindAccounts);
// Controls whose click slides, opens or turns what lies under the pointer, which the lists above
// leave out: 购物单's 叫TA回家吃饭 (the share screen slides in, its network strip under the pointer).
std::vector<Control> changingPhoneControls();
// The tablet's: the detail's 分享 with QQ Zone bound (`bindQZone` binds it in the emptied home: the
// panel's QQ空间 cell comes under the pointer), 收藏's delete question's 确定 (two favourites seeded:
// what the delete leaves under the pointer is the managed grid).
std::vector<Control> changingTabletControls(const std::function<void()>& bindQZone);

// The stand-in a retry row's request goes to.
enum class Service { Recipe, Sina };

// A list's retry row: the list's first load failed (the stand-in made it fail before the launch),
// and the row that says so lies under the pointer. The test holds the retry's answer at the stand-in
// until the first click of a double click has been taken, then lets it go: the second click comes
// once the answer's rows lie where the retry row lay, within the double-click interval, and must act
// on nothing.
struct RetryRow {
  std::string name;
  // The path (a part of it) of the request that fails first and that the retry sends again.
  std::string request;
  // Reaches the retry row from a fresh start, shown and still; none when a step could not be done.
  std::function<std::optional<Target>(Walker&)> reach;
  // Whether the retry's answer is laid out where the row lay: the new rows under the pointer.
  std::function<bool(Walker&)> answered;
  Service service = Service::Recipe;
  // The least time from the first press to the second. A tile that counts taps ignores a second tap
  // that comes within the desktop's double-click interval of the first's release (once a fixed
  // 350 ms, past which a slow double click was a tap of its own): such rows are clicked 400 ms apart.
  int secondPressMs = 100;
  // Fills the emptied home before the launch (bound accounts); none for a fresh home.
  std::function<void()> seed;
  // Reaches the list shown before its loads begin to fail (a refresh's row: the list loaded, then
  // its refresh fails); none when they fail from the launch.
  std::function<bool(Walker&)> loaded;
};
// 搜索's hot keywords (the row clicked where the first keyword comes), the search field's tips, the
// home's failed first load, and the failed first page of 分类, a word's results and an author's page
// (each clicked where the first recipe comes); the strip over the home, a word's results and 分类
// whose refresh failed (clicked over the first recipe); the results' more row whose next page failed
// (clicked where the next page's first recipe comes); the share screen's mention picker
// (`bindSina` binds Sina Weibo and Tencent Weibo in the emptied home), its friend list failed,
// clicked where the first friend comes.
std::vector<RetryRow> phoneRetryRows(const std::function<void()>& bindSina);
// The tablet search field's tips (the row fills the list: clicked where the first tip comes), the
// home's failed first load (clicked where the first card comes), the failed first page of 分类, a
// word's results and an author's page (clicked where the first recipe comes), and the strip over the
// home and a word's results whose refresh failed.
std::vector<RetryRow> tabletRetryRows();

// Waits until what a click set going has landed: no chooser holds presses, the app has no request
// and no worker under way, no service has a request in flight (`inFlightAtServices` counts them),
// and nothing moves or loads, all at once over several looks. False, with what was still going
// among the walker's failures, when that does not come within the wait's bound.
bool settle(Walker& w, const std::function<std::size_t()>& inFlightAtServices);
// The screen on top, with any alert, sheet, popover or web page over it and what the user has put
// on it that a burst could lose or add to (the share screen's text, under whatever covers it, and
// its strip's page while it is on top, unless `withStripPage` is false; the mention picker's ticks),
// as a line.
std::string shownScreen(Walker& w, bool withStripPage = true);
// Requests that follow time rather than the user, left out of the comparison by name: the
// statistics reports and pictures. Every other request counts.
bool noise(const std::string& path);

}  // namespace burst
}  // namespace walk
