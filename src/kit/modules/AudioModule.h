#pragma once
// The seam between the kit's audio (kit::AudioQueue's and kit::AudioOutputQueue's device backends,
// kit::SystemSound) and the audio device module (liblumora_audio.so) on Qt Multimedia, which the kit
// loads the first time a device is used (Modules.h): the home screen needs no sound, and Qt
// Multimedia with the sound server's libraries behind it is a large part of what a start would map.
// The module links Qt only; what it needs of the kit comes through here. Main thread only, unless
// a function says otherwise.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "kit/Result.h"

namespace kit::audiomodule {

// Recording from the default input device, started when opened.
class Input {
 public:
  virtual ~Input() = default;
  // Hands over what was captured, then no more.
  virtual void stop() = 0;
};

// Playing on the default output device, started when opened.
class Output {
 public:
  virtual ~Output() = default;
  virtual void write(const std::string& pcm) = 0;
};

class Devices {
 public:
  // Whole buffers of `bufferBytes` go to `deliver` (the rest at stop); `lost` when the device goes
  // away. 16-bit samples. An error when there is no device or it cannot record this format.
  virtual Result<std::unique_ptr<Input>> openInput(int sampleRate, int channels, std::size_t bufferBytes,
                                                   std::function<void(std::string)> deliver,
                                                   std::function<void()> lost) = 0;
  // Whether the default output device plays 16-bit mono at `sampleRate`; the error says why not.
  virtual Result<void> canPlay(int sampleRate) = 0;
  // An error when there is no device or it would not start.
  virtual Result<std::unique_ptr<Output>> openOutput(int sampleRate) = 0;
  // A short sound from a file, played once per call; a sound's player is kept until disposed.
  virtual void playSound(unsigned id, const std::string& path) = 0;
  virtual void disposeSound(unsigned id) = 0;

 protected:
  ~Devices() = default;
};

// The module's one export: the devices, made on the first call; they live to the end of the process.
using EntryPoint = Devices* (*)();
inline constexpr const char* kEntryPointName = "lumora_audio_v1";
inline constexpr const char* kModuleFileName = "liblumora_audio.so";

}  // namespace kit::audiomodule
