// The replay players: the record store's cache file, and replays of short recordings at both rates
// through the WAV-file sink, with the façade's events.
#include "speech/frontend/audio/ISRAudioPlayer.h"

#include <gtest/gtest.h>

#include "kit/Files.h"
#include "kit/Settings.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/audio/WavFormat.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;

// Records generated bytes into the cache file, replays them and compares what the WAV sink wrote
// with what went in. The fixture's record() sets the rate, then submits between start and end,
// since bytes outside that pair are dropped. The listener collects the player's events, which the
// tests wait for because a replay starts and ends asynchronously. Playback time comes from the
// test clock, so a recording cannot run out until a test moves the clock.
std::string samples(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i) out.push_back(static_cast<char>((i * 13) % 251));
  out.resize(bytes);
  return out;
}

class ISRPlayerListener : public ISRAudioPlayerDelegate {
 public:
  void onStarted(ISRAudioPlayer&) override { events.add("started"); }
  void onPaused(ISRAudioPlayer&) override { events.add("paused"); }
  void onResumed(ISRAudioPlayer&) override { events.add("resumed"); }
  void onStopped(ISRAudioPlayer&) override { events.add("stopped"); }
  void onFinished(ISRAudioPlayer&) override { events.add("finished"); }
  void onProgress(ISRAudioPlayer&, int percent) override {
    // Zero percent is left out, so a "progress" entry proves that the replay really moved on.
    if (percent > 0) events.add("progress");
  }
  void onPlayError(ISRAudioPlayer&, const std::string&) override { events.add("error"); }
  int count(const std::string& e) const {
    const auto all = events.all();
    return static_cast<int>(std::count(all.begin(), all.end(), e));
  }
  speechtest::Events events;
};

class ISRAudioPlayerTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    heard_ = (home().path() / "heard.wav").string();
    // Both output settings are in place before the player is constructed.
    kit::Settings::setOverride("audio.output", "wav");
    kit::Settings::setOverride("audio.output_wav", heard_);
    player_ = std::make_unique<ISRAudioPlayer>();
    player_->setDelegate(&listener_);
  }
  void TearDown() override {
    // The player holds a raw pointer to listener_, so it goes first, while the listener and the
    // clock still exist.
    player_.reset();
    KitTest::TearDown();
  }
  void record(const std::string& pcm, std::uint32_t rate) {
    player_->recordStore().setSampleRate(rate);
    player_->startSubmitAudio();
    // Pieces are at most 3200 bytes and the last may be shorter: 19200 bytes make six pieces, 1000
    // bytes a single one.
    for (std::size_t at = 0; at < pcm.size(); at += 3200)
      player_->submitAudioBuffer(pcm.data() + at, static_cast<int>(std::min<std::size_t>(3200, pcm.size() - at)));
    player_->endSubmitAudio();
  }

  // The playback stands still until a wait moves it on: a pause or a stop comes while it plays.
  testsupport::InstalledTestClock clock_;
  std::string heard_;
  ISRPlayerListener listener_;
  std::unique_ptr<ISRAudioPlayer> player_;
};

TEST_F(ISRAudioPlayerTest, TheRecordStoreWritesAHeaderForWhatWasSubmittedAndNothingOutsideStartAndEnd) {
  // Despite its name the call returns the path of the cache file itself, which is read below; its
  // folder is PrivateData.
  const std::string path = ISRAudioPlayer::getDirectory();
  EXPECT_EQ(std::filesystem::path(path).parent_path().filename(), "PrivateData");
  player_->submitAudioBuffer("abcd", 4);  // before start: dropped
  player_->startSubmitAudio();
  player_->endSubmitAudio();
  std::string file = speechtest::readFile(path);
  ASSERT_EQ(file.size(), 44u);
  auto header = parseWavHeader(file);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->dataBytes, 0u);
  // The RIFF size leaves out the first 8 bytes of the file, so a bare 44-byte header states 36, or
  // 0x24, little-endian. The explicit length 4 keeps the zero bytes in the expected string.
  EXPECT_EQ(file.substr(4, 4), std::string("\x24\x00\x00\x00", 4)) << "RIFF size 36";

  record(samples(1000), 8000);
  player_->submitAudioBuffer("abcd", 4);  // after end: dropped
  file = speechtest::readFile(path);
  // 44 header bytes plus 1000 samples bytes: the earlier file was replaced, and the four late
  // bytes are not in it.
  ASSERT_EQ(file.size(), 1044u);
  header = parseWavHeader(file);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->dataBytes, 1000u);
  EXPECT_EQ(header->sampleRate, 8000u) << "the header states the rate that was recorded";
  EXPECT_EQ(file.substr(44), samples(1000));
}

TEST_F(ISRAudioPlayerTest, RecordingsShorterThanASecondReplayWholeAtTheirOwnRate) {
  struct Case {
    std::uint32_t rate;
    double seconds;
  };
  for (const Case c : {Case{16000, 0.6}, Case{8000, 0.6}}) {
    SCOPED_TRACE(c.rate);
    // The "finished" of the first case would otherwise end the second case's wait at once.
    listener_.events.clear();
    // Two bytes per sample: 0.6 seconds make 9600 samples or 19200 bytes at 16000, and 9600 bytes
    // at 8000.
    const std::string pcm = samples(static_cast<std::size_t>(c.rate * c.seconds) * 2);
    record(pcm, c.rate);
    player_->play();
    ASSERT_TRUE(speechtest::playUntil(clock_, [&] { return listener_.events.has("finished"); }));
    EXPECT_EQ(listener_.count("started"), 1) << "started once";
    EXPECT_EQ(listener_.count("stopped"), 0);
    EXPECT_TRUE(listener_.events.has("progress"));
    const std::string file = speechtest::readFile(heard_);
    const auto header = parseWavHeader(file);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->sampleRate, c.rate);
    EXPECT_EQ(file.substr(44), pcm);
  }
}

TEST_F(ISRAudioPlayerTest, PauseResumeAndStopActOnlyInTheirStatesAndAMissingFileFails) {
  // Nothing has been played yet, so both calls return 0, the same answer resume gives below while
  // playing.
  EXPECT_EQ(player_->player().pause(), 0);
  EXPECT_EQ(player_->player().resume(), 0);
  record(samples(64000), 16000);  // two seconds
  player_->play();
  ASSERT_TRUE(spinUntil([&] { return seen(player_->player().getPlayStatus()) == kISRPlaying; }));
  EXPECT_EQ(player_->player().resume(), 0) << "resume only from paused";
  player_->pause();
  // No wait is needed here: the event is expected to be in the list when pause returns, and
  // likewise for resume and stop.
  EXPECT_TRUE(listener_.events.has("paused"));
  player_->resume();
  EXPECT_TRUE(listener_.events.has("resumed"));
  player_->stop();
  EXPECT_TRUE(listener_.events.has("stopped"));
  EXPECT_EQ(player_->player().getPlayStatus(), kISRStopped);
  // Three seconds is more than the two recorded, so a playback still running would reach its end.
  clock_.advance(3s);
  // A stopped player does not finish, with the clock past the recording: nothing of it sleeps on the
  // clock unseen, and what its queue reported has run.
  ASSERT_TRUE(testsupport::sleepersSawClock(0));
  EXPECT_FALSE(listener_.events.has("finished"));

  // With the cache file gone the replay has nothing to read, and the failure arrives as an error
  // event after play.
  std::filesystem::remove(ISRAudioPlayer::getDirectory());
  player_->play();
  ASSERT_TRUE(spinUntil([&] { return listener_.events.has("error"); }));
}

}  // namespace
