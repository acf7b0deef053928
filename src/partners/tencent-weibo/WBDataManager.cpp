/*
 * Carries out the log-in round trip with the installed app over a shared pasteboard. loginApp
 * writes an enciphered request as the board's second item, records the log-in as pending and opens
 * the app; handleOpenURL later reads the reply from the same place, has parseLoginReply check it,
 * and tells the delegate. The pending record joins the two halves, since it holds the secret that
 * verifies the reply and the state a success must echo. The WBApi functions at the end only
 * forward to this namespace.
 */
#include "partners/tencent-weibo/WBDataManager.h"

#include <random>

#include "kit/Clock.h"
#include "kit/Image.h"
#include "kit/Log.h"
#include "kit/Pasteboard.h"
#include "kit/UrlSchemes.h"
#include "model/StringHelper.h"
#include "kit/ui/Application.h"
#include "partners/tencent-weibo/TMEncryption.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace WBDataManager {
namespace {

constexpr const char* kAppUrl = "tencentweibo://sdk";
constexpr const char* kOldestUsableVersion = "3.9.5";

// Kept between the request and its reply: the reply is signed with the secret of the request, and
// a success echoes the request's "reserver", a fresh state of that log-in's own.
struct PendingLogin {
  // The other fields count only while this is true; a failed opening or a finished log-in clears
  // the flag alone and leaves them as they were.
  bool pending = false;
  std::string appKey;
  std::string appSecret;
  std::string state;
};
PendingLogin& pendingLogin() {
  static PendingLogin state;
  return state;
}

AppIdentity& identity() {
  static AppIdentity value;
  return value;
}

// A board that cannot be had comes back as null, so callers need a single test for both an error
// and an absent board.
std::shared_ptr<kit::Pasteboard> exchangeBoard() {
  auto board = kit::Pasteboard::withName(tencentweibo::settings::exchangeBoard.string(), false);
  return board ? *board : nullptr;
}

// The picture set in the identity wins over the packaged one. An empty result does not stop the
// log-in: loginApp then sends the digest of no bytes and leaves the picture off the board.
std::string iconPng() {
  if (!identity().iconPng.empty()) return identity().iconPng;
  auto icon = kit::Image::named("Icon.png");
  if (!icon) return {};
  return icon->encodePng().value_or("");
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void setAppIdentity(AppIdentity value) { identity() = std::move(value); }
const AppIdentity& appIdentity() { return identity(); }

bool isWeiboAppSupport() {
  auto board = exchangeBoard();
  if (!board) return false;
  const auto strings = board->strings();
  if (strings.empty()) return false;
  // The version is the first line of the first string. Without a newline, find gives npos and
  // substr takes the whole string.
  const std::string version = strings.front().substr(0, strings.front().find('\n'));
  if (compareVersion(version, kOldestUsableVersion) < 0) return false;
  auto* application = kit::Application::shared();
  return application && application->canOpenUrl(kAppUrl);
}

// Nothing is remembered until the request is on the board, so a failure before that leaves an
// earlier pending log-in as it was.
bool loginApp(const std::string& appKey, const std::string& appSecret, const std::string& reserver) {
  if (!isWeiboAppSupport()) return false;
  auto board = exchangeBoard();
  if (!board) return false;
  const std::string icon = iconPng();
  const std::string state = reserver.empty() ? generateNonce() : reserver;
  // The digest is taken from the same icon bytes that go onto the board below, so the two agree.
  LoginRequest request{appKey,
                       kit::wholeSecondsSince1970(),
                       static_cast<std::uint32_t>(std::random_device{}()),
                       identity().bundleIdentifier,
                       TMEncryption::NSData_MD5(icon),
                       identity().name,
                       state};
  auto enciphered =
      TMEncryption::stringEncryption(requestText(request, appSecret), tencentweibo::settings::requestKey.string());
  if (!enciphered) return false;
  // setItems gets a complete new list, so the first item repeats the string already there. That
  // string starts with the app's version, which isWeiboAppSupport must find again when the reply
  // comes.
  kit::Pasteboard::Item first{{kit::Pasteboard::kPlainTextType, board->string().value_or("")}};
  if (!icon.empty()) first[kit::Pasteboard::kPngType] = icon;
  kit::Pasteboard::Item second{{kit::Pasteboard::kPlainTextType, *enciphered}};
  if (!board->setItems({first, second})) return false;
  // Recorded before the app is opened, so the record is in place by the time a reply URL can
  // arrive.
  pendingLogin() = {true, appKey, appSecret, state};
  auto* application = kit::Application::shared();
  const bool opened = application && application->openUrl(kAppUrl);
  if (!opened) pendingLogin().pending = false;
  return opened;
}

// Each early return of false leaves the log-in pending, so a later URL can still complete it. The
// order matters: the board is read only after the pending flag, the scheme and the app's version
// have passed.
bool handleOpenURL(const std::string& url, WBApiDelegate* delegate) {
  PendingLogin& state = pendingLogin();
  // The scheme is built from the app key of the request, not from the current setting: key
  // "702318645" expects "wb702318645".
  if (!state.pending || kit::UrlSchemes::schemeOf(url) != lowerCase("wb" + state.appKey)) return false;
  if (!isWeiboAppSupport()) return false;
  auto board = exchangeBoard();
  const auto strings = board ? board->strings() : std::vector<std::string>{};
  // The reply takes the place of our request as the second string. Should the request still lie
  // there, it cannot pass as a reply, because its text begins with "sdklogin" and parseLoginReply
  // wants "wblogin".
  if (strings.size() < 2) return false;
  auto text = TMEncryption::stringDecryption(strings[1], tencentweibo::settings::replyKey.string());
  if (!text) return false;
  auto reply = parseLoginReply(*text, state.appSecret);
  if (!reply) return false;
  // A token counts only with the state our request carried; a failure carries no field for it in
  // this exchange, and binds nothing.
  if (reply->success && reply->token.reserver != state.state) {
    kit::logText(kit::LogLevel::Warning, "Tencent Weibo: an app reply with another log-in's state is not taken");
    return false;
  }
  // Cleared before the delegate is called, so that a new log-in started from within the callback
  // is not wiped out afterwards. From here on the reply counts as handled, even with no delegate
  // to tell.
  state.pending = false;
  if (!delegate) return true;
  if (reply->success)
    delegate->onLoginSuccessed(reply->name, reply->token);
  else
    delegate->onLoginFailed(reply->code, reply->message);
  return true;
}

bool isLoginPending() { return pendingLogin().pending; }
// Replaces the whole record, so the kept secret and state go as well as the flag.
void resetLoginState() { pendingLogin() = {}; }

}  // namespace WBDataManager

namespace WBApi {

bool isWeiboAppSupport() { return WBDataManager::isWeiboAppSupport(); }
bool loginApp(const std::string& appKey, const std::string& appSecret, const std::string& reserver) {
  return WBDataManager::loginApp(appKey, appSecret, reserver);
}
bool handleOpenURL(const std::string& url, WBApiDelegate* delegate) {
  return WBDataManager::handleOpenURL(url, delegate);
}
std::string getWBAppInstallUrl() { return "https://apps.lumora.example.com/cn/app/id370130751"; }

}  // namespace WBApi
