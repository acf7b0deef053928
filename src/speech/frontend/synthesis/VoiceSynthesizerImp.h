#pragma once
// The synthesizer: speaks a text through the synthesis engine wrapper and the streaming player. It
// collects the engine's audio blocks, hands them to the player in batches at each progress report,
// keeps its own state (below) and reports the state, the end code and two progress figures.
//
// States: 0 new, 1 end, 2 engine initialising, 3 cancelling, 4 handling an error, 5 synthesising,
// 6 playing, 7 paused, 10 play finished. A cancel or an error ends in state 1 once the engine and
// the player have both wound down (each hand-off looks at the other side); the end is reported once
// per run.
//
// Threads: start, cancel, pause, resume, rePlay, stop and the setters on the main thread; the init
// thread, the engine's threads and the player's threads call in, and reports go out on whichever
// thread caused them. endMutex_ (recursive: a stop may report an error back) serialises the wind
// down; the block lists are behind blocksMutex_; state and codes are atomic.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "speech/frontend/audio/AudioPlayerManager.h"
#include "speech/frontend/synthesis/TTSEngine.h"
#include "speech/frontend/support/XFNetwork.h"

class VoiceSynthesizerImpDelegate {
 public:
  virtual ~VoiceSynthesizerImpDelegate() = default;
  virtual void onVoiceSynthesizerImpState(int /*state*/) {}
  virtual void onVoiceSynthesizerImpTTSEndState(int /*endCode*/) {}
  virtual void onVoiceSynthesizerImpBufferProgress(float /*percent*/) {}
  virtual void onVoiceSynthesizerImpPlayProgress(float /*percent*/) {}
};

enum TTSState : int {
  kTTSNew = 0,
  kTTSEnd = 1,
  kTTSInit = 2,
  kTTSCancel = 3,
  kTTSErrorHander = 4,
  kTTSSynthesizing = 5,
  kTTSPlaying = 6,
  kTTSPaused = 7,
  kTTSPlayFinished = 10,
};

class VoiceSynthesizerImp : public AudioPlayerDelegate,
                            public TTSEngineDelegate,
                            public std::enable_shared_from_this<VoiceSynthesizerImp> {
 public:
  static std::shared_ptr<VoiceSynthesizerImp> create(const std::string& initParam);
  ~VoiceSynthesizerImp() override;

  void setText(const std::string& text, const std::string& params);
  void setSampleRate(int rate);
  void setBackgroundSound(const std::string& value);
  void setVoiceName(const std::string& name);
  void setSpeed(unsigned speed);
  void setVolume(unsigned volume);

  // NO while a run is under way; YES otherwise, even when the run ends at once with an error.
  bool start();
  void cancel();
  void pause();
  void resume();
  void rePlay();
  void stop();
  int getUpflow();
  int getDownflow();

  int state() const { return state_.load(); }
  int endCode() const { return endCode_.load(); }
  AudioPlayerManager& player() { return *audioPlayer_; }
  TTSEngine& engine() { return *ttsEngine_; }
  void setDelegate(std::weak_ptr<VoiceSynthesizerImpDelegate> delegate);

  // TTSEngineDelegate
  void onTTSEngineError(TTSEngine&, int code) override;
  void onTTSComplete(TTSEngine&) override;
  void onAudioBuffer(const char* bytes, unsigned length) override;
  void onSynthesizerProgress(TTSEngine&, float percent) override;
  // AudioPlayerDelegate
  void onBuffering(BaseAudioPlayer&) override;
  void onProgress(BaseAudioPlayer&, float fraction) override;
  void onPlaying(BaseAudioPlayer&) override;
  void onPlayError(BaseAudioPlayer&, int code) override;
  void onPaused(BaseAudioPlayer&) override;
  void onFinished(BaseAudioPlayer&) override;

 private:
  explicit VoiceSynthesizerImp(const std::string& initParam);

  bool isConnected();
  void initThread();
  void startTTS();
  // Starts the engine's run unless the last one is still open: 0, or the engine's busy code.
  int startEngineRun();
  void setTTSState(int state);
  void errorHander(int code);
  // Cancel (3) or error (4): stops what runs, ends at once when nothing does.
  void windDown(int state, int code);
  // In state 3 or 4: the end, once neither side is busy any more.
  void endIfWoundDown();
  void enterEnd();
  bool playerBusy() const;
  bool engineBusy() const;
  void submitDataToAudioPlay();
  std::shared_ptr<VoiceSynthesizerImpDelegate> delegate() const;

  std::shared_ptr<AudioPlayerManager> audioPlayer_;
  std::shared_ptr<TTSEngine> ttsEngine_;
  std::string appID_;
  std::string text_;
  std::atomic<int> state_{kTTSNew};
  std::atomic<int> endCode_{0};
  std::atomic<bool> runEnded_{false};
  std::atomic<bool> initRunning_{false};
  std::atomic<float> playProgress_{0};
  unsigned synthesizeSpeed_ = 5;

  std::mutex blocksMutex_;
  std::vector<BufferData> willPlayBufferData1_, willPlayBufferData2_;
  bool isBufferData1_ = true;
  int playingBufferProgress_ = 0;
  int willPlayBufferProgress_ = 0;

  std::recursive_mutex endMutex_;
  // From the engine's start until its run's last report (the completion; the error of a session that
  // never began) has been handled, under endMutex_. The engine's own working flag drops just before
  // that report is sent, so a run counted over on it could end, and a new one begin, while the old
  // run's completion was still on its way, to be taken for the new run's.
  bool engineRunOpen_ = false;
  RemoteHostWatch remoteHost_;

  mutable std::mutex delegateMutex_;
  std::weak_ptr<VoiceSynthesizerImpDelegate> delegate_;
};
