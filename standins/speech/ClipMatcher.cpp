/*
 * Recognises audio by the shape of its loudness, not its words. The constructor turns each listed
 * clip into a fixed-length envelope, and match() does the same to the incoming samples and picks
 * the clip that correlates best. Both sides go through envelope(), so a change there affects them
 * equally.
 */
#include "speech/ClipMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace standins::speech {
namespace {

constexpr size_t kFrameSamples = 320;  // 20 ms at 16 kHz
constexpr size_t kEnvelopePoints = 64;
constexpr double kQuietShare = 0.1;  // frames below this share of the loudest are trimmed
constexpr double kMinCorrelation = 0.7;
constexpr size_t kWavHeader = 44;  // the clip tool writes a plain header

// A missing or too short file gives no samples, which yields an empty envelope, and the
// constructor then skips the clip. The header is stepped over without being read.
std::vector<int16_t> readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  if (bytes.size() <= kWavHeader) return samples;
  // An odd last byte is dropped: 1001 bytes give 478 samples.
  samples.resize((bytes.size() - kWavHeader) / 2);
  std::memcpy(samples.data(), bytes.data() + kWavHeader, samples.size() * 2);
  return samples;
}

// RMS per frame, quiet ends trimmed, stretched to kEnvelopePoints by linear interpolation.
std::vector<double> envelope(const std::vector<int16_t>& samples) {
  std::vector<double> rms;
  // Only whole frames count: 1000 samples make 3 frames and the last 40 are left out.
  for (size_t at = 0; at + kFrameSamples <= samples.size(); at += kFrameSamples) {
    double sum = 0;
    for (size_t i = at; i < at + kFrameSamples; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    rms.push_back(std::sqrt(sum / kFrameSamples));
  }
  if (rms.size() < 2) return {};
  const double loudest = *std::max_element(rms.begin(), rms.end());
  // In pure silence the threshold would be 0 and every frame would pass as loud.
  if (loudest <= 0) return {};
  const auto loud = [&](double v) { return v >= loudest * kQuietShare; };
  const auto first = std::find_if(rms.begin(), rms.end(), loud);
  // base() of the reverse iterator points one past the last loud frame, so that frame is kept.
  // Quiet frames between the two ends stay.
  const auto last = std::find_if(rms.rbegin(), rms.rend(), loud).base();
  std::vector<double> kept(first, last);
  if (kept.size() < 2) return {};
  std::vector<double> out(kEnvelopePoints);
  for (size_t i = 0; i < kEnvelopePoints; ++i) {
    // Maps the first point to the first frame and the last to the last. With 10 frames, point 10
    // falls at 10 * 9 / 63, about 1.43, so it lies 43% of the way from frame 1 to frame 2.
    const double pos = static_cast<double>(i) * (kept.size() - 1) / (kEnvelopePoints - 1);
    const size_t lo = static_cast<size_t>(pos);
    const size_t hi = std::min(lo + 1, kept.size() - 1);
    out[i] = kept[lo] + (kept[hi] - kept[lo]) * (pos - lo);
  }
  return out;
}

// Pearson correlation, so a recording at half the volume scores the same. Both vectors must be
// equally long and not empty. A flat envelope has no spread to divide by and gets -1, which can
// never match.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= a.size();
  mb /= b.size();
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
}

}  // namespace

// Without a readable manifest the list stays empty and match() answers kNoMatch to everything.
ClipMatcher::ClipMatcher(const std::string& folder) {
  std::ifstream manifest(folder + "/clips.txt");
  std::string line;
  while (std::getline(manifest, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::vector<double> shape = envelope(readWav(folder + "/" + line.substr(0, tab)));
    if (!shape.empty()) clips_.push_back({line.substr(tab + 1), std::move(shape)});
  }
}

std::string ClipMatcher::match(const std::vector<int16_t>& samples) const {
  const std::vector<double> shape = envelope(samples);
  if (shape.empty()) return kNoMatch;
  // Starting at the threshold means a score must exceed 0.7 to count. On a tie the earlier clip in
  // the manifest wins.
  double best = kMinCorrelation;
  std::string text = kNoMatch;
  for (const Clip& clip : clips_) {
    const double score = correlation(shape, clip.envelope);
    if (score > best) {
      best = score;
      text = clip.text;
    }
  }
  return text;
}

}  // namespace standins::speech
