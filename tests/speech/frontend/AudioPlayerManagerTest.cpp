// The synthesis player over the WAV-file sink (real time): the kept utterance's layout, the audio
// heard (all of it, the last partial buffer included), pause, resume and replay, refusals, the
// stop of an idle player, progress, volume and file types.
#include "speech/frontend/audio/AudioPlayerManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "kit/Settings.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/audio/StreamAudioPlayer.h"
#include "speech/frontend/audio/WavFormat.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinFor;
using testsupport::spinUntil;

// Distinct 16-bit samples, so a lost or repeated buffer shows.
std::string rampPcm(std::size_t bytes) {
  std::string pcm;
  for (std::size_t i = 0; pcm.size() < bytes; ++i) {
    const auto s = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    pcm.push_back(static_cast<char>(s & 0xff));
    pcm.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  pcm.resize(bytes);
  return pcm;
}

class ManagedPlayerRecorder : public AudioPlayerDelegate {
 public:
  void onBuffering(BaseAudioPlayer&) override { events.add("buffering"); }
  void onProgress(BaseAudioPlayer&, float progress) override {
    std::lock_guard lock(mutex);
    maxProgress = std::max(maxProgress, progress);
  }
  void onPlaying(BaseAudioPlayer&) override { events.add("playing"); }
  void onPlayError(BaseAudioPlayer&, int code) override { events.add("error " + std::to_string(code)); }
  void onPaused(BaseAudioPlayer&) override { events.add("paused"); }
  void onFinished(BaseAudioPlayer&) override { events.add("finished"); }
  float progress() {
    std::lock_guard lock(mutex);
    return maxProgress;
  }
  speechtest::Events events;
  std::mutex mutex;
  float maxProgress = 0;
};

class AudioPlayerManagerTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    heardPath_ = (home().path() / "heard.wav").string();
    kit::Settings::setOverride("audio.output", "wav");
    kit::Settings::setOverride("audio.output_wav", heardPath_);
    manager_ = AudioPlayerManager::create();
    manager_->setDelegate(recorder_);
  }
  void TearDown() override {
    manager_->stop();
    EXPECT_TRUE(spinUntil([&] { return idle(); }));
    manager_.reset();
    KitTest::TearDown();
  }
  bool idle() const { return manager_->getStatus() == kPlayStopped && !manager_->getPlayerThreadStatus(); }
  std::string heardPcm() const {
    std::ifstream in(heardPath_, std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    return file.size() >= kWavHeaderBytes ? file.substr(kWavHeaderBytes) : std::string();
  }
  void speak(const std::string& pcm) {
    for (std::size_t at = 0; at < pcm.size(); at += 3000)
      manager_->appendData(pcm.data() + at, static_cast<unsigned>(std::min<std::size_t>(3000, pcm.size() - at)));
    manager_->appendData(nullptr, 0);
  }
  // The audio plays while the test waits for its end.
  bool playedToTheEnd() {
    return speechtest::playUntil(clock_, [&] { return recorder_->events.has("finished") && idle(); });
  }
  int count(const std::string& e) const {
    const auto all = recorder_->events.all();
    return static_cast<int>(std::count(all.begin(), all.end(), e));
  }

  // The playback stands still until a wait moves it on: a pause or a stop comes while it plays.
  testsupport::InstalledTestClock clock_;
  std::string heardPath_;
  std::shared_ptr<AudioPlayerManager> manager_;
  std::shared_ptr<ManagedPlayerRecorder> recorder_ = std::make_shared<ManagedPlayerRecorder>();
};

TEST_F(AudioPlayerManagerTest, AnUtteranceIsKeptInPiecesAndHeardWholeToItsLastSample) {
  ASSERT_TRUE(manager_->play());
  const std::string pcm = rampPcm(5000);
  manager_->appendData(pcm.data(), 5000);
  manager_->appendData(nullptr, 0);

  std::vector<std::size_t> sizes;
  for (const PlayBuffer& piece : manager_->audioQueueArray()) sizes.push_back(piece.bytes.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{44, 2048, 2048, 904, 0}));
  EXPECT_EQ(manager_->hasBufferSize(), 5044u);
  const auto header = parseWavHeader(manager_->audioQueueArray().front().bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->sampleRate, 16000u);
  EXPECT_EQ(header->dataBytes, kWavUnknownLength);

  ASSERT_TRUE(playedToTheEnd());
  EXPECT_EQ(heardPcm(), pcm) << "every sample is heard, the last partial buffer included";
  EXPECT_FLOAT_EQ(recorder_->progress(), 1.0f);
  EXPECT_EQ(count("finished"), 1);
  EXPECT_TRUE(recorder_->events.has("playing"));
}

TEST_F(AudioPlayerManagerTest, PauseHoldsTheAudioResumeGoesOnAndReplayPlaysItAgain) {
  const std::string pcm = rampPcm(32000);  // one second
  ASSERT_TRUE(manager_->play());
  speak(pcm);
  ASSERT_TRUE(spinUntil([&] { return recorder_->events.has("playing"); }));
  manager_->pause();
  ASSERT_TRUE(spinUntil([&] { return recorder_->events.has("paused"); }));
  EXPECT_EQ(manager_->getStatus(), kPlayPaused);
  // The buffer already on its way out may still be heard; nothing after it, with the clock past the
  // whole utterance.
  const std::size_t atPause = heardPcm().size();
  clock_.advance(2s);
  spinFor(400ms);
  EXPECT_LE(heardPcm().size(), atPause + StreamAudioPlayer::kBufferBytes) << "nothing is heard while paused";
  EXPECT_FALSE(manager_->play()) << "no new utterance while one is paused";
  EXPECT_EQ(manager_->hasBufferSize(), 32044u) << "the refused play kept the utterance";

  manager_->resume();
  ASSERT_TRUE(playedToTheEnd());
  EXPECT_EQ(heardPcm(), pcm);

  recorder_->events.clear();
  ASSERT_TRUE(manager_->rePlay());
  ASSERT_TRUE(playedToTheEnd());
  EXPECT_EQ(heardPcm(), pcm) << "the replay is the kept utterance, whole";
}

TEST_F(AudioPlayerManagerTest, AStopWhileIdleLeavesThePlayerReadyAndAStopWhilePlayingFinishesOnce) {
  manager_->stop();
  EXPECT_EQ(manager_->getStatus(), kPlayStopped);
  ASSERT_TRUE(manager_->play()) << "a stop of an idle player does not block the next play";
  speak(rampPcm(64000));
  ASSERT_TRUE(spinUntil([&] { return recorder_->events.has("playing"); }));
  manager_->stop();
  ASSERT_TRUE(playedToTheEnd());
  ASSERT_TRUE(testsupport::drainPosted());  // no second ending: the queue's reports came before
  EXPECT_EQ(count("finished"), 1);
  EXPECT_LT(heardPcm().size(), 64000u);
}

TEST_F(AudioPlayerManagerTest, VolumeIsClampedAndFileTypesMapToTheirCodes) {
  auto player = manager_->streamPlayer();
  EXPECT_EQ(manager_->setVolume(5), 0);
  EXPECT_EQ(player->volume(), 0.0f);
  EXPECT_EQ(manager_->setVolume(150), 0);
  EXPECT_EQ(player->volume(), 1.0f);
  EXPECT_EQ(manager_->setVolume(50), 0);
  EXPECT_EQ(player->volume(), 0.5f);

  const std::pair<const char*, const char*> types[] = {{"mp3", "MPG3"},  {"wav", "WAVE"}, {"aifc", "AIFC"},
                                                       {"aiff", "AIFF"}, {"m4a", "m4af"}, {"mp4", "mp4f"},
                                                       {"caf", "caff"},  {"aac", "adts"}, {"ogg", "MPG3"}};
  for (const auto& [name, code] : types) {
    player->setAudioFileType(name);
    EXPECT_EQ(player->fileType(), code) << name;
  }
}

// A feeder that took a piece just before a stop may hand it over after the next play began: bytes,
// an end mark or a header of the earlier playback are refused, and the next one plays its own whole.
TEST_F(AudioPlayerManagerTest, AnEarlierPlaybacksBytesNeitherBeginNorEndTheNext) {
  auto player = manager_->streamPlayer();
  const std::string header = wavHeader(16000, kWavUnknownLength);
  const std::string earlier = rampPcm(8000), next = rampPcm(6000).substr(2000);
  ASSERT_TRUE(manager_->play());
  const std::uint64_t first = player->playback();
  ASSERT_TRUE(player->appendData(header.data(), header.size(), first));
  manager_->stop();
  ASSERT_TRUE(spinUntil([&] { return idle(); }));

  ASSERT_TRUE(manager_->play());
  EXPECT_FALSE(player->appendData(earlier.data(), earlier.size(), first)) << "as the next playback's header";
  EXPECT_FALSE(player->appendData(nullptr, 0, first)) << "as the next playback's end";
  EXPECT_EQ(player->getStatus(), kPlayBuffering);
  speak(next);
  ASSERT_TRUE(playedToTheEnd());
  EXPECT_EQ(heardPcm(), next);
}

// Stops from two threads at random moments of a playback, its end included: the player always
// comes back to "stopped" and takes the next play. A stop that read "stopping" while the playback
// thread ended once overwrote its "stopped", and every later play was refused.
TEST_F(AudioPlayerManagerTest, StopsAtRandomMomentsAlwaysLeaveTheStreamPlayerReady) {
  kit::Clock::install(nullptr);  // real time: a playback reaches its end between the stops
  auto player = StreamAudioPlayer::create();
  const std::string header = wavHeader(16000, kWavUnknownLength);
  const std::string pcm = rampPcm(6000);
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(player->play()) << "round " << round;
    const std::uint64_t playback = player->playback();
    player->appendData(header.data(), header.size(), playback);
    player->appendData(pcm.data(), pcm.size(), playback);
    if (round % 2 == 0) player->appendData(nullptr, 0, playback);
    const auto delay = std::chrono::microseconds(random() % 3000);
    std::thread other([&] {
      std::this_thread::sleep_for(delay);
      player->stop();
    });
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    player->stop();
    other.join();
    player->stop();
    ASSERT_TRUE(spinUntil([&] { return seen(player->getStatus()) == kPlayStopped; })) << "round " << round;
  }
}

}  // namespace
