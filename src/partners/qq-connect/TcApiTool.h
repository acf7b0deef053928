#pragma once
// Small shared tools of the QQ Connect client: the SDK description sent with every request, the
// check that the app declares its reply scheme, the per-login token scrambling of the browser
// log-in and the process-wide sequence counter.
//
// The app's package information (the map the app declares: "CFBundleURLTypes" with their
// "CFBundleURLSchemes", "CFBundleDisplayName", "tencentSDKResource") is handed in by the app layer
// with setAppInfo; until then it is empty.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/Value.h"
#include "kit/ui/Geometry.h"

namespace kit {
class ViewController;
class Window;
}  // namespace kit

namespace TcApiTool {

void setAppInfo(kit::Dictionary info);
const kit::Dictionary& appInfo();

// "sdkv" "1.5", "sdkp" "i", "status_os", "status_machine", "status_version".
std::map<std::string, std::string> SDKInfo();
// The machine's hardware name (uname), "i386" when it cannot be read.
std::string TCOSDKdeviceMachine();
// The URL, "?" and key=value pairs (values escaped); the URL alone for an empty map.
std::string GetURLWithParam(const std::string& url, const std::map<std::string, std::string>& params);
// The "tencentSDKResource" map of the app's information, when it is one.
std::optional<kit::Dictionary> getAppDefinePath();
// True when one of the app's URL types lists exactly this scheme (letter case counts).
bool isRegistSchemeInfoPlistFile(const std::string& scheme);

// Token scrambling: each byte XOR the key's byte (cycling), as two lower-case hex digits.
std::optional<std::string> encryAccessToken(const std::string& token, const std::string& key);
// The reverse; nothing for an empty key, an odd length or a pair that is not two hex digits.
std::optional<std::string> decodeAccessToken(const std::string& token, const std::string& key);
// The byte of exactly two hex digits; nothing otherwise.
std::optional<std::uint8_t> NSString16toNSNumber(const std::string& text);
// Slides every window of the app but `keep` one screen width to the right (out) or back (into);
// animated over 0.3 s.
void MoveAllWindowOutOfScreen(const std::vector<kit::Window*>& keep, bool animated);
void MoveAllWindowIntoScreen(const std::vector<kit::Window*>& keep, bool animated);
// A window sliding in or out over `seconds`: what the screen shows changes now, and a press or back
// key meanwhile finds nothing to act on (kit/ui/ScreenChange.h), as while a screen slides.
void NoteWindowSlide(double seconds);
// Animation id 0 moves the window to `rect` over `seconds` (a slide); any other id does nothing.
void MoveWindowAnimation(kit::Window& window, int animationId, const kit::Rect& rect, double seconds);
// The controller shown on top of the chain of controllers presented from `controller`.
kit::ViewController* topViewController(kit::ViewController* controller);

// A new per-login key: an even number (2 to 16) of lower-case hex digits from a cryptographic source.
std::string random16Str();
// The next value of the process-wide counter as decimal text ("1" first).
std::string seq();

}  // namespace TcApiTool
