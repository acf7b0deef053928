#include "partners/qq-connect/OpenApi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kit/Clock.h"
#include "kit/KeyedArchive.h"
#include "kit/Log.h"
#include "kit/UrlSchemes.h"
#include "kit/ui/Application.h"
#include "model/StringHelper.h"
#include "partners/qq-connect/TcApiTool.h"

namespace {

constexpr const char* kApiScheme = "mqzoneopensdkapi";
constexpr const char* kScheme = "mqzoneopensdk";
constexpr const char* kHost = "qzapp";
constexpr double kDistantFuture = 64092211200.0;  // year 4001: "never expires"

struct BridgeState {
  std::string scheme;
  kit::Guarded<TencentSessionDelegate> sessionDelegate;
  // Every facade registered, the newest last (one per screen or sender: they come and go).
  std::vector<kit::Guarded<OpenApiFacade>> facades;
  std::shared_ptr<TencentLoginDelegate> pendingLogin;
  // The facade whose app log-in is pending: the answer is stored in it, whichever facade was
  // registered since.
  kit::Guarded<OpenApiFacade> loginFacade;
  std::string lastBoard;  // the board of the request whose answer we wait for
  std::optional<unsigned> pendingCommand;
  // The pending log-in's state, sent in its request: an answer counts only when it carries it back.
  std::string loginState;
};

BridgeState& state() {
  static BridgeState s;
  return s;
}

// The facades still alive, the newest last; the dead ones are forgotten.
std::vector<kit::Guarded<OpenApiFacade>> liveFacades() {
  auto& facades = state().facades;
  std::erase_if(facades, [](const kit::Guarded<OpenApiFacade>& facade) { return !facade.get(); });
  return facades;
}

kit::Guarded<OpenApiFacade> newestFacade() {
  auto live = liveFacades();
  return live.empty() ? kit::Guarded<OpenApiFacade>() : live.back();
}

// A URL of our scheme that is no answer of the QQ Zone app (a browser log-in's reply): the facades
// are asked in turn, the newest first, and only the one whose log-in it answers takes it.
bool handToFacades(const std::string& url) {
  const auto live = liveFacades();
  for (auto it = live.rbegin(); it != live.rend(); ++it)
    if (OpenApiFacade* facade = it->get(); facade && facade->handleOpenURL(url)) return true;
  return false;
}

bool canOpen(const std::string& url) {
  if (kit::Application* app = kit::Application::shared()) return app->canOpenUrl(url);
  return kit::UrlSchemes::handlerFor(url).has_value();
}

bool open(const std::string& url) {
  kit::Application* app = kit::Application::shared();
  return app && app->openUrl(url);
}

// Percent-escapes what may not stand in a URL (UTF-8 bytes, spaces, quotes...), keeping its syntax.
std::string escapeForUrl(const std::string& text) {
  static constexpr char kAllowed[] = "-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  char escaped[4];
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::strchr(kAllowed, c)) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::optional<std::string> textOf(const kit::Dictionary& map, const std::string& key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  if (const std::string* text = it->second.asString()) return *text;
  if (auto number = it->second.asInteger()) return std::to_string(*number);
  return std::nullopt;
}

// Takes the pending request's board: its map, and the board is gone (it may hold a token).
std::optional<kit::Dictionary> takeAnswerBoard() {
  BridgeState& s = state();
  const std::string board = std::exchange(s.lastBoard, {});
  s.pendingCommand.reset();
  if (board.empty()) return std::nullopt;
  auto map = OpenApi::getDictionaryFromPasteBoard(board);
  (void)kit::Pasteboard::remove(board);
  return map;
}

// Drops the pending log-in's request: its board (the answer may be written there) and what waits.
void forgetLogInRequest() {
  BridgeState& s = state();
  if (!s.lastBoard.empty()) (void)kit::Pasteboard::remove(std::exchange(s.lastBoard, {}));
  s.pendingCommand.reset();
  s.loginFacade = nullptr;
  s.loginState.clear();
}

// The map on the pending log-in's board is the QQ Zone app's answer to it: it carries the log-in's
// state back and an outcome (a token or the user's cancel). Our own request, still there when some
// other program opened our scheme, carries the state but no outcome.
bool answersTheLogIn(const kit::Dictionary& map) {
  const BridgeState& s = state();
  if (s.loginState.empty() || textOf(map, "state") != s.loginState) return false;
  return map.contains("access_token") || map.contains("openid") || map.contains("user_cancelled");
}

void loginAnswer(const std::optional<kit::Dictionary>& map, OpenApiFacade* facade) {
  BridgeState& s = state();
  std::shared_ptr<TencentLoginDelegate> delegate = std::exchange(s.pendingLogin, nullptr);
  if (textOf(*map, "user_cancelled") == "YES") {
    if (delegate) delegate->tencentDidNotLogin(true);
    return;
  }
  facade->setOpenId(textOf(*map, "openid"));
  facade->setAccessToken(textOf(*map, "access_token"));
  const auto expiresIn = textOf(*map, "expires_in");
  const double now = kit::secondsSince1970();
  double expiry = now + kQZoneDefaultExpirySeconds;
  if (expiresIn) {
    const long long seconds = std::atoll(expiresIn->c_str());
    expiry = seconds == 0 ? kDistantFuture : now + static_cast<double>(seconds);
  }
  facade->setExpirationDate(kit::Date{expiry});
  if (!delegate) return;
  const bool complete = facade->openId() && !facade->openId()->empty() && facade->accessToken() &&
                        !facade->accessToken()->empty() && facade->expirationDate();
  if (complete)
    delegate->tencentDidLogin();
  else
    delegate->tencentDidNotLogin(false);
}

}  // namespace

const std::string& OpenApi::registeredScheme() { return state().scheme; }

void OpenApi::reset() { state() = BridgeState{}; }

std::optional<std::string> OpenApi::saveDictionary(const kit::Dictionary& map, std::shared_ptr<kit::Pasteboard> board) {
  if (!board) {
    auto made = kit::Pasteboard::withUniqueName();
    if (!made) {
      kit::log(kit::LogLevel::Warning, "QQ Zone bridge: no pasteboard: %s", made.error().describe().c_str());
      return std::nullopt;
    }
    board = *made;
  }
  if (auto written = board->setData(kQZoneDataType, kit::archiveToBytes(kit::Value(map))); !written) {
    kit::log(kit::LogLevel::Warning, "QQ Zone bridge: pasteboard not written: %s", written.error().describe().c_str());
    return std::nullopt;
  }
  state().lastBoard = board->name();
  return board->name();
}

std::optional<kit::Dictionary> OpenApi::getDictionaryFromPasteBoard(const std::string& name) {
  auto board = kit::Pasteboard::withName(name, false);
  if (!board) return std::nullopt;
  auto data = (*board)->dataForType(kQZoneDataType);
  if (!data) return std::nullopt;
  return decodeQZoneBoardItem(*data);
}

int OpenApi::qzoneVersion() {
  if (canOpen(std::string(kApiScheme) + "://" + kHost)) return 2;
  if (canOpen(std::string(kScheme) + "://" + kHost)) return 1;
  return 0;
}

bool OpenApi::isQZoneInstalled() { return qzoneVersion() > 0; }

bool OpenApi::openQZoneWithCommand(unsigned command, const std::string& boardName) {
  if (!isQZoneInstalled() || !TcApiTool::isRegistSchemeInfoPlistFile(state().scheme) || command > 1) return false;
  const std::string url = std::string(kApiScheme) + "://" + kHost + "/" + state().scheme + "/" + boardName + "/" +
                          std::to_string(command) + "?a=b&c=d";
  return open(escapeForUrl(url));
}

bool OpenApi::registerApp(const std::string& appId) {
  state().scheme = "tencent" + appId;
  return true;
}

bool OpenApi::registerApp(const std::string& appId, kit::Guarded<TencentSessionDelegate> sessionDelegate,
                          kit::Guarded<OpenApiFacade> facade) {
  state().sessionDelegate = sessionDelegate;
  const auto live = liveFacades();
  const bool known = std::ranges::any_of(live, [&](const auto& each) { return each.get() == facade.get(); });
  if (facade.get() && !known) state().facades.push_back(facade);
  return registerApp(appId);
}

bool OpenApi::handleOpenURL(const std::string& url) {
  auto parts = parseQZoneUrl(url);
  if (parts && !state().scheme.empty() && parts->scheme == state().scheme && parts->host == kHost)
    return processMessage(url);
  return handToFacades(url);
}

void OpenApi::abandonLogIn(const OpenApiFacade* facade) {
  BridgeState& s = state();
  if (s.pendingCommand != std::optional<unsigned>(0) || s.loginFacade.get() != facade) return;
  kit::logText(kit::LogLevel::Info, "QQ Zone bridge: the log-in out in the QQ Zone app is let go");
  forgetLogInRequest();
  s.pendingLogin = nullptr;
}

bool OpenApi::logInWaitsFor(const OpenApiFacade* facade) {
  const BridgeState& s = state();
  return s.pendingCommand == std::optional<unsigned>(0) && s.loginFacade.get() == facade;
}

bool OpenApi::processMessage(const std::string& url) {
  BridgeState& s = state();
  auto parts = parseQZoneUrl(url);
  if (!parts || s.scheme.empty() || parts->scheme != s.scheme) return false;
  if (!parts->rootPath || parts->segments.size() != 2) return handToFacades(url);
  const std::string& last = parts->segments[1];
  char* end = nullptr;
  const unsigned long command = std::strtoul(last.c_str(), &end, 10);
  // Only the answer to the request we wait for counts; anything else is let go.
  if (!s.pendingCommand || end == last.c_str() || *end || command != *s.pendingCommand) return true;
  if (command == 1) {
    auto map = takeAnswerBoard();
    if (!map) return true;
    auto data = map->find("response_data");
    if (data == map->end()) return true;
    const kit::Bytes* bytes = data->second.asBytes();
    auto response = bytes ? APIResponse::unarchive(bytes->data) : std::unexpected(kit::Error{});
    if (response) {
      if (TencentSessionDelegate* delegate = s.sessionDelegate.get()) delegate->sendStoryResponse(*response);
    }
    return true;
  }
  // Any local program may open our scheme: a board that cannot be read, or holds no answer of the
  // QQ Zone app's with this log-in's state, ends nothing, and stays for the app's own answer.
  const auto answer = getDictionaryFromPasteBoard(s.lastBoard);
  if (!answer || !answersTheLogIn(*answer)) {
    kit::logText(kit::LogLevel::Warning, answer
                                             ? "QQ Zone bridge: an answer naming no state of the log-in is dropped"
                                             : "QQ Zone bridge: an answer whose pasteboard cannot be read is dropped");
    return true;
  }
  OpenApiFacade* facade = std::exchange(s.loginFacade, nullptr).get();
  s.loginState.clear();
  auto map = takeAnswerBoard();
  if (!map || !facade) {
    // The facade that asked is gone: the log-in cannot end well, so it ends now.
    kit::logText(kit::LogLevel::Warning, "QQ Zone bridge: the facade that asked for the log-in is gone");
    if (auto delegate = std::exchange(s.pendingLogin, nullptr)) delegate->tencentDidNotLogin(false);
    return true;
  }
  loginAnswer(map, facade);
  return true;
}

bool OpenApi::authorizeWithPermission(const std::vector<std::string>& permissions,
                                      std::shared_ptr<TencentLoginDelegate> delegate) {
  return authorizeWithPermission(permissions, std::move(delegate), newestFacade());
}

bool OpenApi::authorizeWithPermission(const std::vector<std::string>& permissions,
                                      std::shared_ptr<TencentLoginDelegate> delegate,
                                      kit::Guarded<OpenApiFacade> asking) {
  BridgeState& s = state();
  OpenApiFacade* facade = asking.get();
  if (qzoneVersion() < 2 || !facade) return false;
  const auto& info = TcApiTool::appInfo();
  auto name = info.find("CFBundleDisplayName");
  const std::string appName = name != info.end() && name->second.asString() ? *name->second.asString() : "";
  const std::string appId = facade->appId();
  if (appId.empty() || appName.empty()) {
    kit::logText(kit::LogLevel::Warning, "iosSDKerror SDK错误 什么信息没有填导致无法拉起QZONE登录");
    return false;
  }
  std::string scope;
  for (const std::string& permission : permissions) scope += (scope.empty() ? "" : ",") + permission;
  // A fresh state per request, which the app's answer carries back (as the web log-in's redirect does).
  std::string loginState = generateNonce();
  auto board = saveDictionary({{"scope", scope},
                               {"app_id", appId},
                               {"client_id", appId},
                               {"app_name", appName},
                               {"response_type", "token"},
                               {"state", loginState}});
  if (!board) return false;
  // Pending before the app opens, which may answer at once.
  s.pendingCommand = 0;
  s.loginState = std::move(loginState);
  s.pendingLogin = std::move(delegate);
  s.loginFacade = asking;
  if (!openQZoneWithCommand(0, *board)) {
    forgetLogInRequest();
    s.pendingLogin = nullptr;
    return false;
  }
  return true;
}

bool OpenApi::shareWithQZoneWithData(const kit::Dictionary& data) {
  BridgeState& s = state();
  auto board = saveDictionary(data);
  if (!board) return false;
  s.pendingCommand = 1;
  if (openQZoneWithCommand(1, *board)) return true;
  (void)kit::Pasteboard::remove(*board);
  s.lastBoard.clear();
  s.pendingCommand.reset();
  return false;
}

bool OpenApi::openQZone() {
  if (!isQZoneInstalled()) return false;
  return open(std::string(kScheme) + "://" + kHost + "/" + state().scheme + "/");
}
