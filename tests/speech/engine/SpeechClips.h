// The sample clips rendered at build time (16 kHz 16-bit mono WAV files written by
// lumora-resample-clip, with their texts in "clips.txt").
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace engine_test {

struct SpeechClip {
  std::string file;
  std::string text;
  std::vector<int16_t> samples;
};

inline std::vector<SpeechClip> speech_clips() {
  std::vector<SpeechClip> clips;
  std::ifstream manifest(std::string(LUMORA_SPEECH_CLIPS_DIR) + "/clips.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    SpeechClip clip{line.substr(0, tab), line.substr(tab + 1), {}};
    std::ifstream wav(std::string(LUMORA_SPEECH_CLIPS_DIR) + "/" + clip.file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    constexpr size_t kHeader = 44;  // the tool writes a plain 44-byte header
    if (bytes.size() <= kHeader) continue;
    clip.samples.resize((bytes.size() - kHeader) / 2);
    std::memcpy(clip.samples.data(), bytes.data() + kHeader, clip.samples.size() * 2);
    clips.push_back(std::move(clip));
  }
  return clips;
}

}  // namespace engine_test
