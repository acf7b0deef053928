// The QQ Zone app's side of the bridge: it reads the request map from the board's "qzappDataType"
// item (a keyed archive), logs it as "qzapp <JSON>", writes its answer onto the same board and opens
// "<scheme>://qzapp/x/<command>". What it answers comes from "partner-qzone.answer" in the shared
// folder, lines "key value":
//   answer      login (default) | cancel | story | none | garbage | one-segment | unasked | twice
//   expires_in  a number of seconds (default 7776000), or "absent"
// A log-in's answer (command 0) carries back the "state" of its request, when it named one.
// The result record of a story is archived here by hand, with the keys the app reads.

#include "partner/QZoneApp.h"

#include <sys/wait.h>

#include <map>
#include <sstream>
#include <vector>

#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Pasteboard.h"
#include "kit/SharedFolder.h"
#include "qq-connect/QZoneAppGrant.h"
#include "kit/UrlSchemes.h"

namespace standins::partner {
namespace {

constexpr const char* kDataType = "qzappDataType";

std::map<std::string, std::string> answerSettings() {
  std::map<std::string, std::string> settings{{"answer", "login"}, {"expires_in", "7776000"}};
  auto folder = kit::SharedFolder::path();
  if (!folder) return settings;
  auto text = kit::files::readAll(*folder / "partner-qzone.answer");
  if (!text) return settings;
  std::istringstream lines(*text);
  std::string key, value;
  while (lines >> key >> value) settings[key] = value;
  return settings;
}

int openAndWait(const std::string& url) {
  auto pid = kit::UrlSchemes::launch(url);
  if (!pid) return -1;
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

kit::Value storyResponse() {
  kit::Dictionary record{{"detailRetCode", 0},
                         {"retCode", 0},
                         {"seq", 1001},
                         {"errorMsg", ""},
                         {"jsonResponse", kit::Dictionary{{"ret", 0}, {"msg", "分享成功"}}},
                         {"message", R"({"ret":0,"msg":"分享成功"})"}};
  return kit::Bytes{kit::archiveToBytes(kit::Value(record), "APIResponse")};
}

}  // namespace

int playQZone(const std::string& url, void (*log)(const std::string& line)) {
  const std::string prefix = "mqzoneopensdkapi://qzapp/";
  if (url.rfind(prefix, 0) != 0) {
    log("qzapp not a request");
    return 1;
  }
  const auto parts = split(url.substr(prefix.size(), url.find('?') - prefix.size()), '/');
  if (parts.size() != 3) {
    log("qzapp not a request");
    return 1;
  }
  const std::string& scheme = parts[0];
  const std::string& boardName = parts[1];
  const std::string& command = parts[2];
  auto board = kit::Pasteboard::withName(boardName, false);
  if (!board) {
    log("qzapp board missing");
    return 1;
  }
  auto data = (*board)->dataForType(kDataType);
  auto request = data ? kit::unarchiveFromBytes(*data) : std::unexpected(kit::Error{});
  log("qzapp " + (request ? request->toJson() : std::string("unreadable")));

  const auto settings = answerSettings();
  const std::string& answer = settings.at("answer");
  if (answer == "none") return 0;
  kit::Dictionary reply;
  if (answer == "cancel") {
    reply = {{"user_cancelled", "YES"}};
  } else if (command == "1" || answer == "story") {
    reply = {{"response_data", storyResponse()}};
  } else {
    reply = {{"openid", qqconnect::kQZoneAppOpenId}, {"access_token", qqconnect::kQZoneAppToken}};
    if (settings.at("expires_in") != "absent") reply["expires_in"] = settings.at("expires_in");
  }
  // A log-in's answer carries back the state its request named, as the service's redirect does.
  if (command == "0" && request && request->asDictionary()) {
    const kit::Dictionary& asked = *request->asDictionary();
    if (auto state = asked.find("state"); state != asked.end()) reply["state"] = state->second;
  }
  (void)(*board)->setData(kDataType, kit::archiveToBytes(kit::Value(reply)));

  const std::string back = scheme + "://qzapp/x/" + command;
  if (answer == "garbage")
    log("open " + std::to_string(openAndWait(scheme + ":%%garbage\x01 [not a url]")));
  else if (answer == "one-segment")
    log("open " + std::to_string(openAndWait(scheme + "://qzapp/" + command)));
  else if (answer == "unasked")
    log("open " + std::to_string(openAndWait(scheme + "://qzapp/x/" + (command == "0" ? "1" : "0"))));
  else
    log("open " + std::to_string(openAndWait(back)));
  if (answer == "twice") log("open " + std::to_string(openAndWait(back)));
  return 0;
}

}  // namespace standins::partner
