// Speech-like test audio: a voiced signal (a 140 Hz fundamental with falling harmonics up to
// the band edge) under a syllable envelope of about 4 Hz, as 16-bit little-endian PCM.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace engine_test {

inline std::vector<int16_t> speech_like_samples(size_t count, int rate) {
  std::vector<int16_t> samples(count);
  const double pi = std::acos(-1.0);
  const int harmonics = static_cast<int>((rate / 2 - 500) / 140);
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    double voiced = 0;
    for (int h = 1; h <= harmonics; ++h) voiced += std::sin(2 * pi * 140 * h * t + h) / h;
    const double envelope = 0.55 + 0.45 * std::sin(2 * pi * 4 * t);
    samples[i] = static_cast<int16_t>(6000 * envelope * voiced);
  }
  return samples;
}

inline std::string as_bytes(const std::vector<int16_t> &samples) {
  return std::string(reinterpret_cast<const char *>(samples.data()), samples.size() * 2);
}

inline std::vector<int16_t> as_samples(const std::string &bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

// The best correlation of the two signals' loudness contours (RMS per frame of frame_samples),
// over lags of up to four frames (the coder's delay).
inline double frame_rms_correlation(const std::vector<int16_t> &a, const std::vector<int16_t> &b,
                                    size_t frame_samples) {
  auto contour = [frame_samples](const std::vector<int16_t> &s) {
    std::vector<double> rms;
    for (size_t at = 0; at + frame_samples <= s.size(); at += frame_samples) {
      double sum = 0;
      for (size_t i = at; i < at + frame_samples; ++i) sum += static_cast<double>(s[i]) * s[i];
      rms.push_back(std::sqrt(sum / frame_samples));
    }
    return rms;
  };
  const std::vector<double> ca = contour(a);
  const std::vector<double> cb = contour(b);
  double best = -1;
  for (size_t lag = 0; lag <= 4 && lag < cb.size(); ++lag) {
    const size_t n = std::min(ca.size(), cb.size() - lag);
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += ca[i], mb += cb[i + lag];
    ma /= n, mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
      ab += (ca[i] - ma) * (cb[i + lag] - mb);
      aa += (ca[i] - ma) * (ca[i] - ma);
      bb += (cb[i + lag] - mb) * (cb[i + lag] - mb);
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

// Energy of b over energy of a.
inline double energy_ratio(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
  double ea = 0, eb = 0;
  for (int16_t s : a) ea += static_cast<double>(s) * s;
  for (int16_t s : b) eb += static_cast<double>(s) * s;
  return ea > 0 ? eb / ea : 0;
}

}  // namespace engine_test
