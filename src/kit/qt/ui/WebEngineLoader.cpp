#include "kit/qt/ui/WebEngineLoader.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

#include "kit/Log.h"
#include "kit/qt/Modules.h"

// The module the build tree made (given by the build).
#ifndef LUMORA_WEBENGINE_BUILD_MODULE
#define LUMORA_WEBENGINE_BUILD_MODULE ""
#endif

namespace kit::webengine {

namespace {

std::vector<std::string>& pageSchemes() {
  static std::vector<std::string> schemes;
  return schemes;
}

// Set once, by the first call to engine(): the engine, or why there is none.
std::optional<Result<Engine*>>& loaded() {
  static std::optional<Result<Engine*>> result;
  return result;
}

// Qt WebEngine, loaded after the Qt application was made, warns as it loads that the application
// should have shared its OpenGL contexts from the start. Here that is by design (the module makes
// the share context when the engine starts), so that one warning is not passed on.
QtMessageHandler gPassedOn = nullptr;

void passOnAllButTheLateLoadWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")))
    return;
  gPassedOn(type, context, text);
}

Result<Engine*> load() {
  gPassedOn = qInstallMessageHandler(passOnAllButTheLateLoadWarning);
  auto entry = modules::entryPoint(kModuleFileName, LUMORA_WEBENGINE_BUILD_MODULE, kEntryPointName);
  qInstallMessageHandler(gPassedOn);
  if (!entry) return std::unexpected(entry.error());
  Host host;
  host.log = [](LogLevel level, const std::string& text) { kit::log(level, "%s", text.c_str()); };
  host.pageSchemes = pageSchemes();
  return reinterpret_cast<EntryPoint>(*entry)(host);
}

}  // namespace

void addPageScheme(const std::string& scheme) {
  if (loaded()) {
    kit::log(LogLevel::Error, "page scheme %s registered after web pages started: it is not watched", scheme.c_str());
    return;
  }
  pageSchemes().push_back(scheme);
}

Result<Engine*> engine() {
  if (!loaded()) {
    loaded() = load();
    if (!*loaded()) kit::log(LogLevel::Error, "web pages cannot open: %s", loaded()->error().message.c_str());
  }
  return *loaded();
}

Engine* startedEngine() { return loaded() && *loaded() ? **loaded() : nullptr; }

}  // namespace kit::webengine
