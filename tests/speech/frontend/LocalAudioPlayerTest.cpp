// The synthesis side's file player over the WAV-file sink (real time): short files played whole at
// both rates with their events and the finish notice, pause, resume and stop in their states, a new
// file stopping the one playing, and files it refuses.
#include "speech/frontend/audio/LocalAudioPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

#include "kit/NotificationCenter.h"
#include "kit/Settings.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/audio/WavFormat.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

// Distinct samples, so a lost or repeated buffer shows.
std::string rampBytes(std::size_t bytes) {
  // 29 and 253 share no factor, so the bytes run through all 253 values before they repeat: 0, 29,
  // 58 and so on, with the tenth wrapping from 261 to 8. As 253 is odd, the pattern of 16-bit
  // samples repeats only after 506 bytes.
  std::string pcm;
  for (std::size_t i = 0; pcm.size() < bytes; ++i) pcm.push_back(static_cast<char>((i * 29) % 253));
  pcm.resize(bytes);
  return pcm;
}

// Binary mode keeps a ramp byte equal to a newline as it is on every platform. An existing file is
// replaced, and the stream closes on return, so the player can open a complete file straight away.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Keeps the events in the order they came, and progress apart from them as its highest value.
// Progress calls vary in number with the buffers played, so listing them would break the tests
// that compare the whole event list.
class LocalPlayerRecorder : public AudioPlayerDelegate {
 public:
  void onBuffering(BaseAudioPlayer&) override { events.add("buffering"); }
  void onProgress(BaseAudioPlayer&, float percent) override {
    std::lock_guard lock(mutex);
    maxPercent = std::max(maxPercent, percent);
  }
  void onPlaying(BaseAudioPlayer&) override { events.add("playing"); }
  void onPaused(BaseAudioPlayer&) override { events.add("paused"); }
  void onFinished(BaseAudioPlayer&) override { events.add("finished"); }
  int count(const std::string& e) const {
    const auto all = events.all();
    return static_cast<int>(std::count(all.begin(), all.end(), e));
  }
  float progress() {
    std::lock_guard lock(mutex);
    return maxPercent;
  }
  speechtest::Events events;
  std::mutex mutex;
  float maxPercent = 0;
};

class LocalAudioPlayerTest : public testsupport::KitTest {
 protected:
  // The base fixture comes first because the sink's path lies under its home(). Both output
  // overrides are set before the player is made, so it meets the WAV sink whenever it reads them.
  void SetUp() override {
    KitTest::SetUp();
    heard_ = (home().path() / "heard.wav").string();
    kit::Settings::setOverride("audio.output", "wav");
    kit::Settings::setOverride("audio.output_wav", heard_);
    player_ = std::make_unique<LocalAudioPlayer>();
    player_->setDelegate(recorder_);
    kit::NotificationCenter::defaultCenter().addObserver(guard_, LocalAudioPlayer::kTrackFinishedNotification,
                                                         [this](const kit::Notification&) { ++finishNotices_; });
  }
  void TearDown() override {
    // The player goes before the base fixture's teardown, so it does not outlive the setup it was
    // made in.
    player_.reset();
    KitTest::TearDown();
  }
  // The header's data size is the length of pcm in bytes, not in samples, so the two always agree
  // here.
  std::string file(const std::string& name, std::uint32_t rate, const std::string& pcm) {
    const std::string path = (home().path() / name).string();
    writeFile(path, wavHeader(rate, static_cast<std::uint32_t>(pcm.size())) + pcm);
    return path;
  }

  // The playback stands still until a wait moves it on: a pause or a stop comes while it plays.
  testsupport::InstalledTestClock clock_;
  std::string heard_;
  std::shared_ptr<LocalPlayerRecorder> recorder_ = std::make_shared<LocalPlayerRecorder>();
  std::unique_ptr<LocalAudioPlayer> player_;
  // Atomic, so the count holds whichever thread posts the notice.
  std::atomic<int> finishNotices_{0};
  kit::LifeGuard guard_;
};

TEST_F(LocalAudioPlayerTest, FilesShorterThanASecondPlayWholeAtTheirOwnRate) {
  for (const std::uint32_t rate : {16000u, 8000u}) {
    SCOPED_TRACE(rate);
    // One player and one recorder serve both rates, so what the first round left is cleared before
    // the second. Otherwise "finished" would already be there and the wait below would end at
    // once.
    recorder_->events.clear();
    recorder_->maxPercent = 0;
    finishNotices_ = 0;
    // Multiplied before it is divided, as 6 / 10 alone would be 0 in whole numbers. 16000 gives
    // 9600 samples or 19200 bytes, 8000 gives 4800 samples or 9600 bytes.
    const std::string pcm = rampBytes(rate * 6 / 10 * 2);  // 0.6 s
    ASSERT_EQ(player_->play(file("short.wav", rate, pcm)), 0);
    // The test clock has not moved since play(), so the player is still in its first state.
    EXPECT_EQ(player_->getStatus(), kPlayBuffering);
    EXPECT_NEAR(player_->getDuration(), 0.6, 1e-9);
    ASSERT_TRUE(speechtest::playUntil(clock_, [&] { return recorder_->events.has("finished"); }));
    EXPECT_EQ(recorder_->events.all().front(), "buffering");
    EXPECT_EQ(recorder_->progress(), 100.0f) << "progress reaches the end though the file is shorter than a second";
    EXPECT_EQ(recorder_->count("finished"), 1);
    EXPECT_EQ(finishNotices_.load(), 1);
    EXPECT_EQ(player_->getStatus(), kPlayStopped);
    const std::string heard = speechtest::readFile(heard_);
    const auto header = parseWavHeader(heard);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->sampleRate, rate);
    // Comparing every byte after the header shows that the last, partly filled buffer was played
    // too and that nothing was added, dropped or doubled.
    EXPECT_EQ(heard.substr(kWavHeaderBytes), pcm);
  }
}

// A refused resume answers with a constant of the status family: kPlayStopped when nothing plays,
// kPlayStopping when it plays already. Callers have to compare with 0 to tell success.
TEST_F(LocalAudioPlayerTest, PauseResumeAndStopFollowTheirStates) {
  EXPECT_EQ(player_->pause(), kPlayerPauseFailed) << "nothing to pause";
  EXPECT_EQ(player_->resume(), kPlayStopped);
  EXPECT_EQ(player_->stop(), 0);
  EXPECT_TRUE(recorder_->events.all().empty()) << "a stop while stopped reports nothing";

  // Five seconds of 16 kHz 16-bit mono at 32000 bytes a second. With the clock standing still the
  // file cannot run out between the calls.
  ASSERT_EQ(player_->play(file("long.wav", 16000, rampBytes(5 * 32000))), 0);
  EXPECT_EQ(player_->pause(), 0);
  EXPECT_EQ(player_->getStatus(), kPlayPaused);
  EXPECT_EQ(player_->resume(), 0);
  EXPECT_EQ(player_->getStatus(), kPlayPlaying);
  EXPECT_EQ(player_->resume(), kPlayStopping) << "resume while playing";
  EXPECT_EQ(player_->stop(), 0);
  EXPECT_EQ(player_->getStatus(), kPlayStopped);
  EXPECT_EQ(player_->getCurrentTime(), 0);
  EXPECT_EQ(player_->stop(), 0);
  // "playing" comes from the resume alone, since the pause arrived while the player was still
  // buffering. The second stop adds nothing, so "finished" stands once.
  EXPECT_EQ(recorder_->events.all(), (std::vector<std::string>{"buffering", "paused", "playing", "finished"}));
  EXPECT_EQ(finishNotices_.load(), 0) << "a stop is not the end of the file";
}

TEST_F(LocalAudioPlayerTest, ANewFileEndsThePlaybackBeforeIt) {
  ASSERT_EQ(player_->play(file("first.wav", 16000, rampBytes(5 * 32000))), 0);
  const std::string second = rampBytes(8000);
  ASSERT_EQ(player_->play(file("second.wav", 16000, second)), 0);
  // Checked before the clock moves: the second play() has itself ended the first playback and told
  // its "finished" before it reports its own "buffering".
  EXPECT_EQ(recorder_->events.all(), (std::vector<std::string>{"buffering", "finished", "buffering"}));
  // The first "finished" belongs to the replaced file, so only a count of two means that the
  // second one, a quarter of a second long, has played out.
  ASSERT_TRUE(speechtest::playUntil(clock_, [&] { return recorder_->count("finished") == 2; }));
  EXPECT_EQ(speechtest::readFile(heard_).substr(kWavHeaderBytes), second) << "the sink restarts with the second file";
}

TEST_F(LocalAudioPlayerTest, FilesItCannotPlayLeaveItStopped) {
  const std::string pcm = rampBytes(3200);
  std::string stereo = wavHeader(16000, 3200) + pcm;
  // Byte 22 is the low byte of the channel count in a WAV header, so this turns a valid mono file
  // into a stereo one and changes nothing else.
  stereo[22] = 2;
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  };
  // The text is longer than a header, so it is refused for its content and not for its size. The
  // 22050 Hz file is well formed and gets past the file check, hence the other code: it fails when
  // the output is to start.
  const Case cases[] = {
      {"not a WAV file", "plain text, long enough to hold a header of forty-four bytes", kPlayerFileNotOpened},
      {"stereo", stereo, kPlayerFileNotOpened},
      {"a rate the output cannot play", wavHeader(22050, 3200) + pcm, kPlayerResumeFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (home().path() / "bad.wav").string();
    writeFile(path, c.bytes);
    EXPECT_EQ(player_->play(path), c.code);
    EXPECT_EQ(player_->getStatus(), kPlayStopped);
  }
  EXPECT_EQ(player_->play((home().path() / "missing.wav").string()), kPlayerFileNotOpened);
  // A refused file never began to play, so it must not report an end either.
  EXPECT_FALSE(recorder_->events.has("finished"));
}

}  // namespace
