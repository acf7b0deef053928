#include "kit/qt/AudioDevices.h"

#include "kit/modules/Modules.h"

// The module the build tree made (given by the build).
#ifndef LUMORA_AUDIO_BUILD_MODULE
#define LUMORA_AUDIO_BUILD_MODULE ""
#endif

namespace kit {

namespace {

audiomodule::Devices* startAudioDevices(void* entry) { return reinterpret_cast<audiomodule::EntryPoint>(entry)(); }

}  // namespace

Result<audiomodule::Devices*> audioDevices() {
  // Never deleted: the devices live to the end of the process.
  static auto* module = new modules::LoadOnce<audiomodule::Devices>(
      {"audio", audiomodule::kModuleFileName, LUMORA_AUDIO_BUILD_MODULE, audiomodule::kEntryPointName},
      startAudioDevices);
  return module->get();
}

}  // namespace kit
