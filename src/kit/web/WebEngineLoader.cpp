#include "kit/web/WebEngineLoader.h"

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

#include "kit/Log.h"
#include "kit/modules/Modules.h"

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

Engine* startWebEngine(void* entry) {
  Host host;
  host.log = [](LogLevel level, const std::string& text) { kit::log(level, "%s", text.c_str()); };
  host.pageSchemes = pageSchemes();
  return reinterpret_cast<EntryPoint>(entry)(host);
}

modules::LoadOnce<Engine>& webEngineModule() {
  // Never deleted: the engine lives to the end of the process.
  static auto* module = new modules::LoadOnce<Engine>(
      {"web engine", kModuleFileName, LUMORA_WEBENGINE_BUILD_MODULE, kEntryPointName}, startWebEngine);
  return *module;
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

bool gRoomScript = true;

}  // namespace

void setRoomScriptForTests(bool on) { gRoomScript = on; }
bool roomScript() { return gRoomScript; }

void addPageScheme(const std::string& scheme) {
  if (webEngineModule().asked()) {
    kit::log(LogLevel::Error, "page scheme %s registered after web pages started: it is not watched", scheme.c_str());
    return;
  }
  pageSchemes().push_back(scheme);
}

Result<Engine*> engine() {
  if (webEngineModule().asked()) return webEngineModule().get();
  gPassedOn = qInstallMessageHandler(passOnAllButTheLateLoadWarning);
  Result<Engine*> loaded = webEngineModule().get();
  qInstallMessageHandler(gPassedOn);
  return loaded;
}

Engine* startedEngine() {
  if (!webEngineModule().asked()) return nullptr;
  const Result<Engine*>& loaded = webEngineModule().get();
  return loaded ? *loaded : nullptr;
}

}  // namespace kit::webengine
