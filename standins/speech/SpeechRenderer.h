#pragma once
// Renders text as speech for the synthesis stand-in: espeak-ng speaks it (its Mandarin voice "cmn"
// when the text holds anything beyond ASCII, its default voice otherwise) into a WAV file, which
// is resampled to 16 kHz with libspeexdsp. The text reaches espeak-ng through a file, never its
// command line.
// Threads: any; each call uses files of its own.

#include <cstdint>
#include <string>
#include <vector>

namespace standins::speech {

// 16 kHz mono samples of the spoken text; empty when espeak-ng fails.
std::vector<int16_t> renderSpeech(const std::string& text);

// Speex wideband packets of the samples in the engine's packet form, in the stand-in's coder.
std::string encodeWideband(const std::vector<int16_t>& samples);

}  // namespace standins::speech
