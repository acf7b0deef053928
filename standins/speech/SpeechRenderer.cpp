/*
 * Turns text into 16 kHz samples by way of an external espeak-ng process, and samples into Speex
 * packets. renderSpeech() converts the text to UTF-8, writes it to a temporary file, has speak()
 * produce a WAV file, then parses and resamples that. Each step that fails leaves the result empty
 * rather than throwing. encodeWideband() stands apart and expects samples already at 16 kHz.
 */
#include "speech/SpeechRenderer.h"

#include "speech/engine/audio_coding.h"

#include <speex/speex_resampler.h>

#include <iconv.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace standins::speech {
namespace {

constexpr uint32_t kRate = 16000;

// Little-endian, whatever the machine's order. The caller makes sure four bytes are there; the
// casts to uint8_t keep a char above 0x7F from sign-extending over the other bytes.
uint32_t readU32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

uint16_t readU16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// The samples of a 16-bit mono PCM WAV file; false for anything else.
bool parseWav(const std::string& b, uint32_t* rate, std::vector<int16_t>* samples) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  bool haveFormat = false;
  // Walks the chunks after the 12-byte RIFF header, each with a 4-byte id and a 4-byte size, so
  // unknown chunks before the samples are passed over.
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t body = at + 8;
    // espeak-ng may leave a streaming header's data size at its maximum.
    const size_t available = std::min<size_t>(readU32(b, at + 4), b.size() - body);
    if (id == "fmt " && available >= 16) {
      // Format tag 1 is integer PCM; then come one channel and 16 bits a sample. The rest of the
      // code relies on all three.
      if (readU16(b, body) != 1 || readU16(b, body + 2) != 1 || readU16(b, body + 14) != 16) return false;
      *rate = readU32(b, body + 4);
      haveFormat = true;
    } else if (id == "data" && haveFormat) {
      samples->resize(available / 2);
      std::memcpy(samples->data(), b.data() + body, samples->size() * 2);
      return true;
    }
    // RIFF chunks are padded to an even length, so a 5-byte body moves on by 6; without this the
    // next id would be read one byte early.
    at = body + available + (available & 1);
  }
  return false;
}

std::vector<int16_t> resample(const std::vector<int16_t>& in, uint32_t rate) {
  if (rate == kRate || in.empty()) return in;
  int error = 0;
  SpeexResamplerState* resampler = speex_resampler_init(1, rate, kRate, 8, &error);
  if (resampler == nullptr) return {};
  // The expected length plus 64 samples of slack: 22050 samples at 22050 Hz give room for 16064.
  // The call changes `outLength` from that room to the number really written, which the resize
  // below uses.
  std::vector<int16_t> out(in.size() * kRate / rate + 64);
  auto inLength = static_cast<spx_uint32_t>(in.size());
  auto outLength = static_cast<spx_uint32_t>(out.size());
  speex_resampler_process_int(resampler, 0, in.data(), &inLength, out.data(), &outLength);
  speex_resampler_destroy(resampler);
  out.resize(outLength);
  return out;
}

bool beyondAscii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Runs espeak-ng on the text file into the WAV file; true when it exits cleanly.
bool speak(const std::string& textFile, const std::string& wavFile, bool mandarin) {
  std::vector<std::string> args{LUMORA_ESPEAK_NG};
  if (mandarin) args.insert(args.end(), {"-v", "cmn"});
  args.insert(args.end(), {"-w", wavFile, "-f", textFile});
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, so `args` must not change or go away before
  // the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn does not search PATH, so the program has to be given as a path. No shell is
  // involved, so the arguments need no quoting.
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // A signal can interrupt the wait; giving up then would leave the child unreaped and its file
  // perhaps half written.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string makeTemp(const char* suffix) {
  std::string path = "/tmp/lumora-speech-XXXXXX";
  path += suffix;
  // mkstemps replaces the six X characters in place and needs the suffix length to find them. It
  // also creates the file, so the name is taken from then on.
  const int fd = mkstemps(path.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0) return {};
  close(fd);
  return path;
}

}  // namespace

namespace {

// The text as UTF-8 for espeak-ng: UTF-8 stays as it is; anything else is read as GB 18030, the
// encoding the speech client sends (bytes that are neither are passed on unchanged).
std::string utf8Text(const std::string& text) {
  auto validUtf8 = [](const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      // The lead byte gives the sequence length: 0xE4 shifted right by 4 is 14, so 3 bytes. A
      // stray continuation byte such as 0x80 fits no case and gives 0, which means not UTF-8.
      const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (n == 0 || i + n > s.size()) return false;
      for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
      i += n;
    }
    return true;
  };
  if (validUtf8(text)) return text;
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string in = text;
  // Twice the input is enough: a two-byte GB 18030 character takes at most 3 bytes in UTF-8, a
  // four-byte one at most 4.
  std::string out(text.size() * 2 + 4, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  const bool ok = iconv(cd, &from, &left, &to, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return text;
  // `room` now holds the bytes left unused, so this cuts the zero padding off.
  out.resize(out.size() - room);
  return out;
}

}  // namespace

std::vector<int16_t> renderSpeech(const std::string& given) {
  const std::string text = utf8Text(given);
  const std::string textFile = makeTemp(".txt");
  const std::string wavFile = makeTemp(".wav");
  std::vector<int16_t> samples;
  if (!textFile.empty() && !wavFile.empty()) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // espeak-ng opens it.
    std::ofstream(textFile, std::ios::binary) << text;
    uint32_t rate = 0;
    std::vector<int16_t> spoken;
    // The voice is chosen from the converted text, the same bytes espeak-ng reads.
    if (speak(textFile, wavFile, beyondAscii(text))) {
      std::ifstream wav(wavFile, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
      if (parseWav(bytes, &rate, &spoken)) samples = resample(spoken, rate);
    }
  }
  // Reached after a failed step as well, so a lone file is removed when the other could not be
  // made.
  if (!textFile.empty()) std::remove(textFile.c_str());
  if (!wavFile.empty()) std::remove(wavFile.c_str());
  return samples;
}

std::string encodeWideband(const std::vector<int16_t>& samples) {
  coding_handle* coder = nullptr;
  if (AudioCodingStart(&coder, "speex-wb", nullptr) != 0) return {};
  // A whole number of 20 ms frames: the tail is padded with silence.
  std::vector<int16_t> padded(samples);
  // Rounds up to a multiple of 320: 500 samples become 640, while 320 stay 320.
  padded.resize((padded.size() + 319) / 320 * 320);
  // Allows 128 bytes a frame and 128 more, so 640 samples get 384 bytes. `length` passes that room
  // in and comes back as the bytes used.
  std::string out(padded.size() / 320 * 128 + 128, '\0');
  auto length = static_cast<uint32_t>(out.size());
  const int result =
      AudioCodingEncode(coder, padded.data(), static_cast<uint32_t>(padded.size() * 2), out.data(), &length, nullptr);
  AudioCodingFini(coder);
  if (result != 0) return {};
  out.resize(length);
  return out;
}

}  // namespace standins::speech
