// lumora-partner-app: a stand-in for a partner app on the same machine, for the app's URL-and-
// pasteboard exchanges.
//
//   lumora-partner-app install SCHEME     the partner app is present: it takes URLs of SCHEME
//   lumora-partner-app uninstall SCHEME   absent again
//   lumora-partner-app --scheme SCHEME URL
//       (for "mqzoneopensdkapi" without a script: plays the QQ Zone app, see QZoneApp.cpp)
//       (how the app's URL reaches it): logs "url URL" to partner-SCHEME.log in the shared folder,
//       plays partner-SCHEME.script from that folder when there is one, then logs "done".
//
// A script has one step a line ("#" starts a comment; "{url}" stands for the URL received and
// "{param:NAME}" for the decoded value of NAME in its query, as a partner app reads its request):
//   read BOARD                      log "board BOARD N" and one "item I TYPE HEX" line per value
//                                   (over 4 KB: "item I TYPE len=N fnv=HASH", FNV-1a 64)
//   clear BOARD                     empty the board
//   write BOARD TYPE=TEXT ...       add one item with these types (TEXT with \n, \\ and \xHH escapes)
//   remove BOARD                    remove the board
//   open URL                        open a URL through the scheme registry and wait for its program
//   wait MS                         wait that many milliseconds
//   await FILE                      wait until FILE exists in the shared folder (a test's word to go
//                                   on), at most ten minutes; log "awaited FILE" or "gave up on FILE"
//   wblogin BOARD MODE              play the Tencent Weibo app: read the log-in request on BOARD and
//                                   answer it (see partner/TencentWeiboApp.h for the modes)
//   qqbrowser MODE URL              play the web browser for a QQ Connect log-in at URL (give "{url}"
//                                   when installed for "http"; see partner/QQBrowser.h for the modes)
//   qzone-app URL                   play the QQ Zone app for the request URL ("{url}"), as it is
//                                   played without a script
// and, playing WeChat (its boards hold binary property lists under the type "content"):
//   wechat-read                     log every app's record on "wechat_data" ("wechat APPID KEY VALUE",
//                                   bytes as "bytes=N"; "wechat_data none|garbage"), the file board's
//                                   size ("wechat_file N"), then empty both as WeChat does
//   wechat-registered               log each entry of "wechat_register" ("register APPID KEY VALUE")
//   wechat-write APPID KEY=TEXT ... put a record for APPID on "wechat_data" (TEXT escaped as above)
//   wechat-info VERSION             publish the API version on "wechat_sdk_infomation"
// "Answer twice" is two open lines, "answer garbage" an open line with any text, "never answer" a
// script without one.

#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/Files.h"
#include "kit/Pasteboard.h"
#include "kit/SharedFolder.h"
#include "kit/UrlSchemes.h"
#include "partner/QQBrowser.h"
#include "partner/QZoneApp.h"
#include "partner/TencentWeiboApp.h"
#include "partners/wechat/BinaryPropertyList.h"

namespace {

std::filesystem::path sharedFile(const std::string& name) {
  auto folder = kit::SharedFolder::path();
  return folder ? *folder / name : std::filesystem::path();
}

std::filesystem::path logPath(const std::string& scheme) { return sharedFile("partner-" + scheme + ".log"); }

void logLine(const std::string& scheme, const std::string& line) {
  (void)kit::files::append(logPath(scheme), line + "\n");
}

std::string hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  }
  return out;
}

// Values up to 4 KB are logged in hex; longer ones by length and FNV-1a hash.
std::string describe(const std::string& data) {
  if (data.size() <= 4096) return hex(data);
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
  char out[64];
  std::snprintf(out, sizeof out, "len=%zu fnv=%016llx", data.size(), static_cast<unsigned long long>(h));
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char next = text[++i];
    if (next == 'n')
      out.push_back('\n');
    else if (next == 'x' && i + 2 < text.size()) {
      unsigned value = 0;
      std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      out.push_back(static_cast<char>(value));
      i += 2;
    } else
      out.push_back(next);
  }
  return out;
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
      out.push_back(static_cast<char>(value));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

// The decoded value of `name` in the URL's query ("" when absent).
std::string queryParam(const std::string& url, const std::string& name) {
  const auto query = url.find('?');
  if (query == std::string::npos) return {};
  std::istringstream pairs(url.substr(query + 1));
  for (std::string pair; std::getline(pairs, pair, '&');) {
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == name)
      return eq == std::string::npos ? std::string() : percentDecoded(pair.substr(eq + 1));
  }
  return {};
}

std::string replaceUrl(std::string line, const std::string& url) {
  for (auto at = line.find("{url}"); at != std::string::npos; at = line.find("{url}", at + url.size())) {
    line.replace(at, 5, url);
  }
  for (auto at = line.find("{param:"); at != std::string::npos; at = line.find("{param:", at)) {
    const auto end = line.find('}', at);
    if (end == std::string::npos) break;
    const std::string value = queryParam(url, line.substr(at + 7, end - at - 7));
    line.replace(at, end + 1 - at, value);
    at += value.size();
  }
  return line;
}

int openAndWait(const std::string& url) {
  auto pid = kit::UrlSchemes::launch(url);
  if (!pid) return -1;
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string describeValue(const kit::Value& value) {
  if (const auto* text = value.asString()) return *text;
  if (const auto* bytes = value.asBytes()) return "bytes=" + std::to_string(bytes->data.size());
  return value.toJson();
}

// Logs "<prefix> APPID KEY VALUE" for every entry of a board holding app id -> dictionary.
void logAppRecords(const std::string& scheme, const std::string& prefix, const kit::Dictionary& all) {
  for (const auto& [appId, record] : all) {
    if (!record.asDictionary()) {
      logLine(scheme, prefix + " " + appId + " " + describeValue(record));
      continue;
    }
    for (const auto& [key, value] : *record.asDictionary())
      logLine(scheme, prefix + " " + appId + " " + key + " " + describeValue(value));
  }
}

std::optional<kit::Dictionary> boardList(const std::string& board, std::string& why) {
  auto pasteboard = kit::Pasteboard::withName(board, false);
  auto data = pasteboard ? (*pasteboard)->dataForType("content") : std::nullopt;
  if (!data || data->empty()) {
    why = "none";
    return std::nullopt;
  }
  auto list = wechat::plist::read(*data);
  if (!list || !list->asDictionary()) {
    why = "garbage";
    return std::nullopt;
  }
  return *list->asDictionary();
}

void setBoardList(const std::string& board, const kit::Dictionary& list) {
  auto pasteboard = kit::Pasteboard::withName(board, true);
  auto bytes = wechat::plist::write(list);
  if (pasteboard && bytes) (void)(*pasteboard)->setData("content", *bytes);
}

bool wechatStep(const std::string& scheme, const std::string& verb, std::istringstream& in) {
  std::string why;
  if (verb == "wechat-read") {
    if (auto all = boardList("wechat_data", why))
      logAppRecords(scheme, "wechat", *all);
    else
      logLine(scheme, "wechat_data " + why);
    auto file = kit::Pasteboard::withName("wechat_file", false);
    auto bytes = file ? (*file)->dataForType("content") : std::nullopt;
    logLine(scheme, "wechat_file " + std::to_string(bytes ? bytes->size() : 0));
    for (const char* board : {"wechat_data", "wechat_file"})
      if (auto pasteboard = kit::Pasteboard::withName(board, true)) (void)(*pasteboard)->setData("content", "");
    return true;
  }
  if (verb == "wechat-registered") {
    if (auto all = boardList("wechat_register", why))
      logAppRecords(scheme, "register", *all);
    else
      logLine(scheme, "wechat_register " + why);
    return true;
  }
  if (verb == "wechat-write") {
    std::string appId, pair;
    in >> appId;
    kit::Dictionary record;
    while (in >> pair) {
      const auto eq = pair.find('=');
      if (eq != std::string::npos) record[pair.substr(0, eq)] = unescape(pair.substr(eq + 1));
    }
    setBoardList("wechat_data", {{appId, record}});
    return true;
  }
  if (verb == "wechat-info") {
    std::string version;
    in >> version;
    setBoardList("wechat_sdk_infomation", {{"version", version}});
    return true;
  }
  return false;
}

void step(const std::string& scheme, const std::string& line) {
  std::istringstream in(line);
  std::string verb, board;
  in >> verb;
  if (wechatStep(scheme, verb, in)) return;
  if (verb == "open") {
    std::string url = line.substr(line.find("open") + 5);
    logLine(scheme, "open " + std::to_string(openAndWait(url)));
    return;
  }
  if (verb == "wait") {
    int ms = 0;
    in >> ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  if (verb == "await") {
    std::string name;
    in >> name;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!std::filesystem::exists(sharedFile(name)) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    logLine(scheme, (std::filesystem::exists(sharedFile(name)) ? "awaited " : "gave up on ") + name);
    return;
  }
  if (verb == "qzone-app") {
    std::string url;
    in >> url;
    static std::string logScheme;
    logScheme = scheme;
    standins::partner::playQZone(url, [](const std::string& text) { logLine(logScheme, text); });
    return;
  }
  if (verb == "qqbrowser") {
    std::string mode, url;
    in >> mode >> url;
    partner::playQQBrowser(
        url, mode, [&](const std::string& text) { logLine(scheme, text); }, openAndWait);
    return;
  }
  in >> board;
  if (verb == "wblogin") {
    std::string mode;
    in >> mode;
    partner::answerTencentWeiboLogin(
        board, mode, [&](const std::string& text) { logLine(scheme, text); }, openAndWait);
    return;
  }
  if (verb == "remove") {
    (void)kit::Pasteboard::remove(board);
    return;
  }
  auto pasteboard = kit::Pasteboard::withName(board, verb != "read");
  if (!pasteboard) {
    logLine(scheme, "board " + board + " missing");
    return;
  }
  if (verb == "read") {
    const auto items = (*pasteboard)->items();
    logLine(scheme, "board " + board + " " + std::to_string(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
      for (const auto& [type, data] : items[i]) {
        logLine(scheme, "item " + std::to_string(i) + " " + type + " " + describe(data));
      }
    }
  } else if (verb == "clear") {
    (void)(*pasteboard)->clear();
  } else if (verb == "write") {
    kit::Pasteboard::Item item;
    std::string pair;
    while (in >> pair) {
      const auto eq = pair.find('=');
      if (eq != std::string::npos) item[pair.substr(0, eq)] = unescape(pair.substr(eq + 1));
    }
    auto items = (*pasteboard)->items();
    items.push_back(std::move(item));
    (void)(*pasteboard)->setItems(items);
  }
}

int handleUrl(const std::string& scheme, const std::string& url) {
  logLine(scheme, "url " + url);
  // Without a script of its own, the QQ Zone app's scheme plays that app.
  if (scheme == "mqzoneopensdkapi" && !kit::files::readAll(sharedFile("partner-" + scheme + ".script"))) {
    static std::string logScheme;
    logScheme = scheme;
    const int result = standins::partner::playQZone(url, [](const std::string& line) { logLine(logScheme, line); });
    logLine(scheme, "done");
    return result;
  }
  if (auto script = kit::files::readAll(sharedFile("partner-" + scheme + ".script"))) {
    std::istringstream lines(*script);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      step(scheme, replaceUrl(line, url));
    }
  }
  logLine(scheme, "done");
  return 0;
}

std::string selfPath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

int usage() {
  std::fprintf(stderr, "usage: lumora-partner-app install|uninstall SCHEME | --scheme SCHEME URL\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && (args[0] == "install" || args[0] == "uninstall")) {
    // The registry's lock is waited for a bounded time: a program that keeps it makes this fail.
    auto done = args[0] == "install" ? kit::UrlSchemes::registerHandler(args[1], {selfPath(), "--scheme", args[1]})
                                     : kit::UrlSchemes::unregisterHandler(args[1]);
    if (!done) std::fprintf(stderr, "lumora-partner-app: %s\n", done.error().message.c_str());
    return done ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == "--scheme" && kit::UrlSchemes::isValidScheme(args[1])) {
    return handleUrl(args[1], args[2]);
  }
  return usage();
}
