#pragma once
// The stand-in's small recogniser: it knows the sample clips rendered at build time (a folder
// with "clips.txt", one "file<TAB>text" line per clip, and 16 kHz 16-bit mono WAV files) and
// answers the text of the clip whose loudness envelope matches the decoded audio best, or
// "no match". Envelopes are compared after trimming quiet ends and stretching both to the same
// length, so lead-in silence and the detector's trimming do not matter.
// Threads: immutable after loading; match() may run on several connection threads at once.

#include <cstdint>
#include <string>
#include <vector>

namespace standins::speech {

class ClipMatcher {
 public:
  static constexpr const char* kNoMatch = "no match";

  // Loads every clip the folder's manifest names; unreadable clips are skipped.
  explicit ClipMatcher(const std::string& folder);

  std::string match(const std::vector<int16_t>& samples) const;
  size_t clipCount() const { return clips_.size(); }

 private:
  struct Clip {
    std::string text;
    std::vector<double> envelope;
  };
  std::vector<Clip> clips_;
};

}  // namespace standins::speech
