#include "kit/web/EngineSwitches.h"

#include <algorithm>
#include <iterator>

namespace kit::webengine {

namespace {

// Where the engine's connections go, how it finds names, and what it writes to standard error,
// which is the app's log: the app's to say alone. A name that begins with "proxy" is any of the
// proxy switches (server, PAC address, bypass list, auto-detection).
bool isOurs(std::string_view name) {
  static constexpr std::string_view kOurs[] = {"no-proxy-server",
                                               "winhttp-proxy-resolver",
                                               "force-webrtc-ip-handling-policy",
                                               "webrtc-ip-handling-policy",
                                               "host-resolver-rules",
                                               "host-rules",
                                               "disable-shared-workers",
                                               "log-level",
                                               "enable-logging",
                                               "log-file",
                                               "v",
                                               "vmodule"};
  return name.starts_with("proxy") || std::find(std::begin(kOurs), std::end(kOurs), name) != std::end(kOurs);
}

// A switch's name as the engine reads `argument` ("-name=value" gives "name"), or empty for an
// argument that is no switch.
std::string_view switchName(std::string_view argument) {
  std::size_t prefix = 0;
  if (argument.starts_with("--"))
    prefix = 2;
  else if (argument.starts_with("-"))
    prefix = 1;
  else
    return {};
  return argument.substr(
      prefix, argument.find('=') == std::string_view::npos ? std::string_view::npos : argument.find('=') - prefix);
}

// `argument` written so that the engine's split gives it back whole.
std::string quoted(const std::string& argument) {
  return argument.find(' ') == std::string::npos ? argument : '"' + argument + '"';
}

}  // namespace

std::vector<std::string> splitAsTheEngineDoes(std::string_view commandLine) {
  std::vector<std::string> arguments;
  std::string argument;
  bool inArgument = false, inQuotes = false;
  for (const char c : commandLine) {
    if (c == '"') {
      inQuotes = !inQuotes;
      inArgument = true;
    } else if (c == ' ' && !inQuotes) {
      if (inArgument) arguments.push_back(std::exchange(argument, {}));
      inArgument = false;
    } else {
      argument += c;
      inArgument = true;
    }
  }
  if (inArgument && !argument.empty()) arguments.push_back(argument);
  return arguments;
}

EngineSwitches engineSwitches(std::string_view userFlags, int doorPort) {
  EngineSwitches out;
  for (const std::string& argument : splitAsTheEngineDoes(userFlags)) {
    // After a lone "--" the engine reads no switch, the app's included.
    if (argument == "--") {
      out.dropped.push_back(argument);
      break;
    }
    const std::string_view name = switchName(argument);
    if (!name.empty() && isOurs(name)) {
      out.dropped.push_back(argument.substr(0, argument.find('=')));
      continue;
    }
    out.commandLine += quoted(argument) + ' ';
  }
  const std::string door = "127.0.0.1:" + std::to_string(doorPort > 0 ? doorPort : 9);
  out.commandLine +=
      "--disable-shared-workers --force-webrtc-ip-handling-policy=disable_non_proxied_udp "
      "--proxy-server=http://" +
      door + " --proxy-bypass-list=<-loopback> " + quoted("--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1") +
      " --log-level=3";
  return out;
}

}  // namespace kit::webengine
