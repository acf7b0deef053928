#pragma once
// The audio device module (AudioModule.h), loaded on the first call from any thread; an error (logged
// once) when it cannot be loaded, and the same error on every later call.

#include "kit/Result.h"
#include "kit/modules/AudioModule.h"

namespace kit {

Result<audiomodule::Devices*> audioDevices();

}  // namespace kit
