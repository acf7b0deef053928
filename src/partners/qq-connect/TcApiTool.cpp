/*
 * Gathers stand-alone helpers for the QQ Connect client: device and SDK description, URL building,
 * lookups in the app's package information, a XOR-and-hex token codec, window slides and a
 * counter. The package information is shared state: setAppInfo must run before the scheme and
 * resource lookups can find anything. Encoding and decoding a token need the same key. The window
 * moves go through slideWindows, which also announces the change to the screen code.
 */
#include "partners/qq-connect/TcApiTool.h"

#include <openssl/rand.h>
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "kit/ui/Application.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/StringHelper.h"

namespace TcApiTool {
namespace {

kit::Dictionary& info() {
  static kit::Dictionary dictionary;
  return dictionary;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint8_t randomByte() {
  unsigned char byte = 0;
  if (RAND_bytes(&byte, 1) != 1) std::abort();  // no randomness: refuse to make a guessable key
  return byte;
}

}  // namespace

// Replaces the whole map in place, so a reference obtained earlier from appInfo shows the new
// contents.
void setAppInfo(kit::Dictionary dictionary) { info() = std::move(dictionary); }
const kit::Dictionary& appInfo() { return info(); }

std::string TCOSDKdeviceMachine() {
  // Asked for by every API call's parameters; the machine does not change while the app runs.
  static const std::string machine = [] {
    utsname system{};
    if (uname(&system) != 0 || !*system.machine) return std::string("i386");
    return std::string(system.machine);
  }();
  return machine;
}

std::map<std::string, std::string> SDKInfo() {
  const std::string version = kit::Device::systemVersion();
  // "status_version" is the leading number of the system version: atoi stops at the dot, so "15.4"
  // gives "15".
  return {{"sdkv", "1.5"},
          {"sdkp", "i"},
          {"status_os", version},
          {"status_machine", TCOSDKdeviceMachine()},
          {"status_version", std::to_string(std::atoi(version.c_str()))}};
}

std::string GetURLWithParam(const std::string& url, const std::map<std::string, std::string>& params) {
  std::string result = url;
  char separator = '?';
  // The map is sorted by key, so {b=2, a=1} becomes "?a=1&b=2". Keys are written unescaped, and
  // the URL must not already carry a "?".
  for (const auto& [key, value] : params) {
    result += separator + key + "=" + URLEncodedString(value);
    separator = '&';
  }
  return result;
}

std::optional<kit::Dictionary> getAppDefinePath() {
  auto it = info().find("tencentSDKResource");
  if (it == info().end() || !it->second.asDictionary()) return std::nullopt;
  return *it->second.asDictionary();
}

bool isRegistSchemeInfoPlistFile(const std::string& scheme) {
  if (scheme.empty()) return false;
  auto types = info().find("CFBundleURLTypes");
  if (types == info().end() || !types->second.asArray()) return false;
  for (const kit::Value& type : *types->second.asArray()) {
    const kit::Value* schemes = type.find("CFBundleURLSchemes");
    // An entry without a scheme list is passed over, so it does not hide a later entry that has
    // the scheme.
    if (!schemes || !schemes->asArray()) continue;
    for (const kit::Value& each : *schemes->asArray())
      if (each.asString() && *each.asString() == scheme) return true;
  }
  return false;
}

std::optional<std::string> encryAccessToken(const std::string& token, const std::string& key) {
  // An empty key would make the modulo below divide by zero.
  if (key.empty()) return std::nullopt;
  std::string out;
  out.reserve(token.size() * 2);
  char pair[3];
  for (std::size_t i = 0; i < token.size(); ++i) {
    // The XOR is computed as int and can be negative; the cast keeps it in 0 to 255, so it prints
    // as two digits. "A" (0x41) with key "a" (0x61) gives "20".
    const auto byte = static_cast<unsigned char>(token[i] ^ key[i % key.size()]);
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

std::optional<std::uint8_t> NSString16toNSNumber(const std::string& text) {
  if (text.size() != 2) return std::nullopt;
  const int high = hexValue(text[0]);
  const int low = hexValue(text[1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

std::optional<std::string> decodeAccessToken(const std::string& token, const std::string& key) {
  if (key.empty() || token.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(token.size() / 2);
  // Here k counts decoded bytes, not digits, so it picks the same key byte as i did in
  // encryAccessToken. One bad pair discards the whole result.
  for (std::size_t k = 0; k * 2 < token.size(); ++k) {
    auto byte = NSString16toNSNumber(token.substr(k * 2, 2));
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte ^ static_cast<std::uint8_t>(key[k % key.size()]));
  }
  return out;
}

namespace {

void slideWindows(const std::vector<kit::Window*>& keep, bool animated, double by) {
  // A jump without animation has to announce itself; in the animated case MoveWindowAnimation does
  // so through NoteWindowSlide.
  if (!animated) kit::noteShownChanged();
  for (kit::Window* window : kit::Window::windows()) {
    if (std::find(keep.begin(), keep.end(), window) != keep.end()) continue;
    kit::Rect frame = window->frame();
    // The shift is relative to the present position, so a slide out must be matched by one slide
    // in with the same kept windows, or some end up a screen width off.
    frame.origin.x += by;
    if (animated)
      MoveWindowAnimation(*window, 0, frame, 0.3);
    else
      window->setFrame(frame);
  }
}

}  // namespace

void MoveAllWindowOutOfScreen(const std::vector<kit::Window*>& keep, bool animated) {
  slideWindows(keep, animated, kit::Screen::bounds().size.width);
}

void MoveAllWindowIntoScreen(const std::vector<kit::Window*>& keep, bool animated) {
  slideWindows(keep, animated, -kit::Screen::bounds().size.width);
}

void NoteWindowSlide(double seconds) {
  kit::noteShownChanged();
  // With instant animations there is no slide to wait for, so no transition is noted.
  if (!kit::View::animationsInstant()) kit::noteScreenTransition(seconds);
}

void MoveWindowAnimation(kit::Window& window, int animationId, const kit::Rect& rect, double seconds) {
  NoteWindowSlide(seconds);
  kit::View::animate(seconds, [&] {
    if (animationId == 0) window.setFrame(rect);
  });
}

// A null start gives null; a controller that presents nothing is returned itself.
kit::ViewController* topViewController(kit::ViewController* controller) {
  while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
  return controller;
}

std::string random16Str() {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The remainder is 0 to 7, so the length is 2 to 16: a byte of 13 leaves 5 and gives 12 digits.
  // As 256 is a multiple of 8 and 16, both remainders are evenly spread.
  const std::size_t length = 2 * (randomByte() % 8) + 2;
  std::string key(length, '0');
  for (char& c : key) c = kDigits[randomByte() % 16];
  return key;
}

std::string seq() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(++counter);
}

}  // namespace TcApiTool
