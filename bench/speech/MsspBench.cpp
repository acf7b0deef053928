// An "auw" message with a 32 KB audio part: building it, parsing it back, and, for scale, a
// plain copy of the same number of bytes in the same run; the build-and-parse round trip is
// reported as a multiple of the copy.
#include "../Comparison.h"
#include "speech/engine/mssp_message.h"
#include "speech/engine/mssp_parser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times the MSSP message code on one fixed "auw" message. The fixture fills in the session key and
// the audio once and builds a message from them; the benchmarks then build packets from such
// messages, parse a packet back, or do both in turn. The copy benchmark moves one whole built
// packet, headers included, so it handles the same bytes as the round trip. The main function sets
// the round trip against that copy.
constexpr size_t k_audio_size = 32 * 1024;

struct audio_message {
  std::vector<unsigned char> audio = std::vector<unsigned char>(k_audio_size);
  mssp_key_info key{};
  mssp_message *message = nullptr;

  audio_message() {
    // The cast keeps the low byte, so the pattern wraps: i = 9 gives 279, stored as 23. As 31 is
    // odd, all 256 byte values occur before it repeats.
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<unsigned char>(i * 31);
    mssp_set_key_field(&key, MSSP_KEY_SESSION, "session-0123456789abcdef");
    mssp_set_key_field(&key, MSSP_KEY_SYNC, "17");
    mssp_set_key_field(&key, MSSP_KEY_APPID, "4f2a1b9c");
    // The key fields must be set before this call, because make() passes the key to the new
    // message.
    message = make();
  }
  ~audio_message() {
    mssp_release_message(message);
    mssp_clear_key_info(&key);
  }
  // The fixture owns the raw message pointer and releases it in its destructor, so a copy would
  // release the same message twice.
  audio_message(const audio_message &) = delete;
  audio_message &operator=(const audio_message &) = delete;

  // Each call returns a new message that the caller must release.
  mssp_message *make() const {
    mssp_message *m = mssp_new_message("iat", &key, 0);
    mssp_set_param(m, "cmd", "auw", 3, nullptr);
    mssp_set_param(m, "aus", "2", 1, nullptr);
    mssp_set_param(m, "use_short", "1", 1, nullptr);
    mssp_content *part = mssp_new_content(m, "audio/L16;rate=16000", "speex-wb;7");
    mssp_set_content_data(part, audio.data(), static_cast<uint32_t>(audio.size()), 1);
    return m;
  }

  std::string wire() const {
    std::string out(mssp_packet_size(message), '\0');
    // The length goes in as the room available and comes back as the bytes written, which the
    // resize below cuts the string to.
    uint32_t length = static_cast<uint32_t>(out.size());
    mssp_packet_build(message, out.data(), &length);
    out.resize(length);
    return out;
  }
};

void BM_MsspBuild(benchmark::State &state) {
  audio_message fixture;
  // Sized once, outside the loop: make() repeats the same message each time, so one measurement
  // serves every pass.
  std::vector<char> out(mssp_packet_size(fixture.message));
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    // Making and releasing the message are inside the timed loop, so the figure covers more than
    // the packet writing.
    mssp_message *message = fixture.make();
    uint32_t length = static_cast<uint32_t>(out.size());
    if (mssp_packet_build(message, out.data(), &length) != 0) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(out.data());
    mssp_release_message(message);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_MsspParse(benchmark::State &state) {
  audio_message fixture;
  std::string wire = fixture.wire();
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    mssp_message *message = mssp_packet_parse(wire.data(), static_cast<uint32_t>(wire.size()), "--", nullptr);
    if (message == nullptr) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(message);
    mssp_release_message(message);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}

void BM_MsspBuildAndParse(benchmark::State &state) {
  audio_message fixture;
  std::vector<char> out(mssp_packet_size(fixture.message));
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    mssp_message *message = fixture.make();
    uint32_t length = static_cast<uint32_t>(out.size());
    mssp_packet_build(message, out.data(), &length);
    // Parses the length the build reported, not the size of the buffer.
    mssp_message *back = mssp_packet_parse(out.data(), length, "--", nullptr);
    if (back == nullptr) state.SkipWithError("round trip failed");
    mssp_release_message(back);
    mssp_release_message(message);
  }
  // A packet counts once per pass here, though it is both written and read.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_PlainCopy(benchmark::State &state) {
  audio_message fixture;
  std::string wire = fixture.wire();
  std::vector<char> out(wire.size());
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    memcpy(out.data(), wire.data(), wire.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the copied bytes as observed, so it cannot drop the repeated copy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}

BENCHMARK(BM_MsspBuild);
BENCHMARK(BM_MsspParse);
BENCHMARK(BM_MsspBuildAndParse);
BENCHMARK(BM_PlainCopy);

}  // namespace

int main(int argc, char **argv) {
  return bench::runComparing(argc, argv, [](const bench::RatioReporter &reporter) {
    reporter.printRatio("BM_MsspBuildAndParse", "MSSP build and parse", "BM_PlainCopy", "a plain copy", 0, "");
  });
}
