#include "kit/qt/AudioDevices.h"

#include "kit/Log.h"
#include "kit/qt/Modules.h"

// The module the build tree made (given by the build).
#ifndef LUMORA_AUDIO_BUILD_MODULE
#define LUMORA_AUDIO_BUILD_MODULE ""
#endif

namespace kit {

Result<audiomodule::Devices*> audioDevices() {
  static const Result<audiomodule::Devices*> devices = []() -> Result<audiomodule::Devices*> {
    auto entry = modules::entryPoint(audiomodule::kModuleFileName, LUMORA_AUDIO_BUILD_MODULE,
                                     audiomodule::kEntryPointName);
    if (!entry) {
      kit::log(LogLevel::Error, "audio devices cannot be used: %s", entry.error().message.c_str());
      return std::unexpected(entry.error());
    }
    return reinterpret_cast<audiomodule::EntryPoint>(*entry)();
  }();
  return devices;
}

}  // namespace kit
