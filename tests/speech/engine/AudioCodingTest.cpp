// The coding front and the Speex coder: real round trips of speech-like audio, the packet
// stream's framing, and the errors of names, handles, capacities and malformed streams.
#include "SpeechAudio.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/msc_errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine_test;

// Closes the handle when its owner goes. A unique_ptr does not call its deleter on null, so a
// failed start never reaches AudioCodingFini.
struct handle_deleter {
  void operator()(coding_handle *handle) const { AudioCodingFini(handle); }
};
using handle_ptr = std::unique_ptr<coding_handle, handle_deleter>;

handle_ptr start(const char *name) {
  coding_handle *handle = nullptr;
  EXPECT_EQ(AudioCodingStart(&handle, name, nullptr), MSC_OK);
  return handle_ptr(handle);
}

// Without a result pointer the encoding must succeed, and any other code fails the test; with one,
// the code is handed to the caller to judge.
std::string encode(coding_handle *handle, const std::string &pcm, const char *params, int *result = nullptr) {
  // Ample room: a packet takes at most 128 bytes with its length byte, while the frame it codes is
  // at least 320 bytes of PCM.
  std::string out(pcm.size() + 256, '\0');
  // Goes in as the capacity and comes back as the bytes written, to which the buffer is then cut.
  auto length = static_cast<uint32_t>(out.size());
  int code = AudioCodingEncode(handle, pcm.data(), static_cast<uint32_t>(pcm.size()), out.data(), &length, params);
  if (result != nullptr) *result = code;
  EXPECT_TRUE(result != nullptr || code == MSC_OK) << code;
  out.resize(length);
  return out;
}

// The caller picks the capacity, so a test can make it too small. The code is stored unchecked,
// and the audio written before an error is still returned.
std::string decode(coding_handle *handle, const std::string &coded, uint32_t capacity, int *result) {
  std::string out(capacity, '\0');
  uint32_t length = capacity;
  *result = AudioCodingDecode(handle, coded.data(), static_cast<uint32_t>(coded.size()), out.data(), &length);
  out.resize(length);
  return out;
}

// Walks the packet stream: the length byte of each packet.
std::vector<int> packet_lengths(const std::string &coded) {
  std::vector<int> lengths;
  // The bytes 2, x, x, 1, y give {2, 1}. The cast matters where char is signed: 0x80 would
  // otherwise read as -128 and move the walk backwards. A last packet cut short is still counted.
  for (size_t at = 0; at < coded.size(); at += 1 + static_cast<uint8_t>(coded[at])) {
    lengths.push_back(static_cast<uint8_t>(coded[at]));
  }
  return lengths;
}

// A frame is 20 ms of 16-bit samples in both bands: 320 samples or 640 bytes at 16000 Hz, 160
// samples or 320 bytes at 8000 Hz.
struct band {
  const char *name;
  int rate;
  size_t frame_bytes;
  // 5120 / 640 = 8 and 5120 / 320 = 16.
  size_t packets_in_5120;
};

class AudioCodingRoundTripTest : public ::testing::TestWithParam<band> {};

TEST_P(AudioCodingRoundTripTest, SpeechSurvivesTheRoundTripFrameByFrame) {
  const band b = GetParam();
  handle_ptr handle = start(b.name);
  const std::vector<int16_t> samples = speech_like_samples(b.rate, b.rate);  // one second
  const std::string pcm = as_bytes(samples);

  // 5120 bytes are whole frames in both bands, so the cut between the two calls splits no frame
  // and their outputs join into one stream.
  const std::string first = encode(handle.get(), pcm.substr(0, 5120), "mode=7");
  EXPECT_EQ(packet_lengths(first).size(), b.packets_in_5120);
  const std::string rest = encode(handle.get(), pcm.substr(5120), "mode=7");
  const std::string coded = first + rest;
  for (int length : packet_lengths(coded)) EXPECT_TRUE(length >= 1 && length <= 127) << length;

  int result = -1;
  const std::string decoded = decode(handle.get(), coded, static_cast<uint32_t>(pcm.size()), &result);
  ASSERT_EQ(result, MSC_OK);
  // The division drops a part frame. One second is exactly 50 frames in either band, so here
  // nothing is lost.
  EXPECT_EQ(decoded.size(), pcm.size() / b.frame_bytes * b.frame_bytes);
  // A speech coder keeps the spectrum, not the waveform: compare the loudness contour.
  const double rate = frame_rms_correlation(samples, as_samples(decoded), b.frame_bytes / 2);
  EXPECT_GT(rate, 0.9);
  // Correlation ignores scale, so these bounds catch output that follows the contour but is far
  // too quiet or too loud.
  EXPECT_GT(energy_ratio(samples, as_samples(decoded)), 0.5);
  EXPECT_LT(energy_ratio(samples, as_samples(decoded)), 2.0);
}

// "SPEEX" here and "speex" in later tests must both start the narrowband coder.
INSTANTIATE_TEST_SUITE_P(Bands, AudioCodingRoundTripTest,
                         ::testing::Values(band{"speex-wb", 16000, 640, 8}, band{"SPEEX", 8000, 320, 16}),
                         [](const auto &test) {
                           // Test names must be unique within the suite, so another band at either
                           // rate would need a new name here.
                           return std::string(test.param.rate == 16000 ? "Wideband" : "Narrowband");
                         });

TEST(AudioCodingTest, AnIncompleteLastFrameIsNotEncoded) {
  handle_ptr handle = start("speex-wb");
  const std::string pcm = as_bytes(speech_like_samples(350, 16000));  // 700 bytes: one frame and 60 bytes
  // No result pointer is passed, so this also requires MSC_OK: the 60 bytes left over are not an
  // error.
  const std::string coded = encode(handle.get(), pcm, "mode=7");
  EXPECT_EQ(packet_lengths(coded).size(), 1u);
}

TEST(AudioCodingTest, TheModeItemSetsAClampedQuality) {
  const std::string pcm = as_bytes(speech_like_samples(3200, 16000));
  // Each size comes from a new handle, so no coder state carries over from one quality to the
  // next.
  auto size_at = [&](const char *params) { return encode(start("speex-wb").get(), pcm, params).size(); };
  // Quality runs from 0 to 10: 15 is cut to 10, -3 is raised to 0, and absent parameters count as
  // 0.
  EXPECT_EQ(size_at("mode=15"), size_at("mode=10"));
  EXPECT_EQ(size_at("mode=-3"), size_at("mode=0"));
  EXPECT_EQ(size_at(nullptr), size_at("mode=0"));
  EXPECT_EQ(size_at("rate=16000;mode=10"), size_at("mode=10"));
  // Without this, a coder that ignored the mode would pass every equality above.
  EXPECT_GT(size_at("mode=10"), size_at("mode=0"));
}

TEST(AudioCodingTest, NamesOutsideTheTableAndCoderlessHandlesAreRefused) {
  coding_handle *handle = nullptr;
  EXPECT_EQ(AudioCodingStart(&handle, "opus", nullptr), MSC_ERR_INVALID_VALUE);
  EXPECT_EQ(AudioCodingStart(nullptr, "speex", nullptr), MSC_ERR_INVALID_ARG);
  // AMR is a known name without a coder: the start succeeds, and the refusal comes only on
  // encoding or decoding.
  ASSERT_EQ(AudioCodingStart(&handle, "AMR", nullptr), MSC_OK);
  EXPECT_EQ(handle->algorithm, CODING_AMR);
  char out[64];
  uint32_t length = sizeof out;
  EXPECT_EQ(AudioCodingEncode(handle, out, 640, out, &length, nullptr), MSC_ERR_INVALID_HANDLE);
  EXPECT_EQ(AudioCodingDecode(handle, out, 1, out, &length), MSC_ERR_INVALID_HANDLE);
  // Closed by hand, since handle_ptr would discard the code checked here.
  EXPECT_EQ(AudioCodingFini(handle), MSC_OK);
  EXPECT_EQ(AudioCodingFini(nullptr), MSC_ERR_INVALID_HANDLE);
}

TEST(AudioCodingTest, AFullEncodeOutputKeepsOnlyWholePackets) {
  handle_ptr handle = start("speex-wb");
  const std::string pcm = as_bytes(speech_like_samples(960, 16000));  // three frames
  // Too small for even one packet at this quality, so the length must come back as 0, with no
  // partial packet.
  char out[8];
  uint32_t length = sizeof out;
  EXPECT_EQ(AudioCodingEncode(handle.get(), pcm.data(), 640, out, &length, "mode=7"), MSC_ERR_NO_BUFFER);
  EXPECT_EQ(length, 0u);

  // The first packet's size is measured on a handle of its own, so that the fresh one below starts
  // from the same state.
  const std::string one = encode(start("speex-wb").get(), pcm.substr(0, 640), "mode=7");
  std::string room(one.size() + 5, '\0');  // the first packet and not the second
  length = static_cast<uint32_t>(room.size());
  handle_ptr fresh = start("speex-wb");
  EXPECT_EQ(AudioCodingEncode(fresh.get(), pcm.data(), 1920, room.data(), &length, "mode=7"), MSC_ERR_NO_BUFFER);
  // The error still reports what fits: the length covers the first packet and leaves the 5 spare
  // bytes out.
  EXPECT_EQ(length, one.size());
}

TEST(AudioCodingTest, MalformedStreamsStopWithTheAudioDecodedBeforeThem) {
  handle_ptr coder = start("speex-wb");
  const std::string good = encode(coder.get(), as_bytes(speech_like_samples(640, 16000)), "mode=7");  // two packets
  // The added 1 keeps the packet's own length byte.
  const std::string first_packet = good.substr(0, 1 + static_cast<uint8_t>(good[0]));
  struct bad_case {
    const char *what;
    std::string tail;
  };
  // The 128 case carries all 128 bytes, so it can only be refused for its length. The last case
  // announces 32 bytes (0x20) and brings 3.
  for (const bad_case &c : {bad_case{"length byte 0", std::string(1, '\0')},
                            bad_case{"length byte 128", std::string(1, '\x80') + std::string(128, 'x')},
                            bad_case{"length byte 255", std::string(1, '\xff')},
                            bad_case{"packet cut short", std::string(1, '\x20') + "abc"}}) {
    handle_ptr handle = start("speex-wb");
    int result = -1;
    // 64000 bytes are far more than needed, so lack of room cannot be what stops the decoding.
    const std::string decoded = decode(handle.get(), first_packet + c.tail, 64000, &result);
    EXPECT_EQ(result, MSC_ERR_INVALID_DATA) << c.what;
    // One wideband frame, from the good packet ahead of the bad tail.
    EXPECT_EQ(decoded.size(), 640u) << c.what;
  }
  handle_ptr handle = start("speex-wb");
  int result = -1;
  // An empty stream is valid and gives no audio.
  EXPECT_EQ(decode(handle.get(), "", 640, &result).size(), 0u);
  EXPECT_EQ(result, MSC_OK);
}

TEST(AudioCodingTest, AFullDecodeOutputIsReportedNotDroppedSilently) {
  handle_ptr coder = start("speex");
  const std::string coded = encode(coder.get(), as_bytes(speech_like_samples(480, 8000)), "mode=7");  // three packets
  handle_ptr handle = start("speex");
  int result = -1;
  // 700 bytes hold two frames of 320 with 60 to spare; the third is left out whole, which gives
  // 640.
  const std::string decoded = decode(handle.get(), coded, 700, &result);  // room for two frames
  EXPECT_EQ(result, MSC_ERR_NO_BUFFER);
  EXPECT_EQ(decoded.size(), 640u);
}

}  // namespace
