#pragma once
// The recognizer: couples the recorder with the engine wrapper, runs the recognition state machine,
// limits the recording time, checks the network before it starts, and reports states, end codes,
// results and replay progress to its delegate.
//
// States: 1 end (endCode says how), 2 cancelled, 3 recording, 4 waiting for results, 5 engine
// initialising, 7 uploading keywords, 8/9/10 replay playing/paused/finished (no player yet).
//
// Threads: operations on the main thread. The engine-initialisation, submit and re-recognition
// threads are this object's own; the engine wrapper adds its polling and completion threads. All run
// through kit::runDetached, so kit::detachedWorkRunning counts them until they return. Each
// report is made on the thread that caused it (the delegate moves its work to the main thread).
// Locking: state and end code are atomics; the queue has its own lock; the recorded buffers and the
// engine settings are behind mutex_. The record-time limit runs on kit::Clock.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/LifeGuard.h"
#include "speech/frontend/recognition/ISRMSCEngine.h"
#include "speech/frontend/recognition/ISRRecorder.h"
#include "speech/frontend/recognition/PCMData.h"
#include "speech/frontend/support/ClockTimer.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/XFNetwork.h"

enum VoiceRecognizerState : int {
  kVRNone = 0,
  kVREnd = 1,
  kVRCancel = 2,
  kVRRecording = 3,
  kVRRecordStop = 4,
  kVRInit = 5,
  kVRUploading = 7,
  kVRPlaying = 8,
  kVRPaused = 9,
  kVRPlayFinished = 10,
};

class VoiceRecognizerImpDelegate {
 public:
  virtual ~VoiceRecognizerImpDelegate() = default;
  virtual void onVoiceRecognizerImpState(int /*state*/) {}
  virtual void onVoiceRecognizerImpISREndState(int /*endCode*/) {}
  virtual void onVoiceRecognizerImpResult(const RecognitionResultList&) {}
  virtual void onVoiceRecognizerImpProgress(float /*progress*/) {}
};

class VoiceRecognizerImp : public ISRRecorderDelegate,
                           public ISRMSCEngineDelegate,
                           public std::enable_shared_from_this<VoiceRecognizerImp> {
 public:
  static constexpr auto kSmsRecordLimit = std::chrono::seconds(40);
  static constexpr auto kRecordLimit = std::chrono::seconds(10);
  static constexpr auto kSubmitIdleSleep = std::chrono::milliseconds(500);

  static std::shared_ptr<VoiceRecognizerImp> create(const std::string& initParam);
  ~VoiceRecognizerImp() override;

  void setEngine(const std::string& engineType, const std::string& engineParam, const std::string& grammarId);
  void setSampleRate(int sampleRate);
  bool start();
  void cancel();
  void stop();
  float getPower() const;
  int getUpflow();
  int getDownflow();
  void playPrevRecord() {}
  void pausePrevRecord() {}
  void resumePrevRecord() {}
  void stopPrevRecord() {}
  void reGetData();
  bool reSpeak() { return start(); }

  int state() const { return state_.load(); }
  int endCode() const { return endCode_.load(); }
  int sampleRate() const;
  void setDelegate(std::weak_ptr<VoiceRecognizerImpDelegate> delegate) { delegate_ = std::move(delegate); }

  // Replay player reports (no player is attached yet).
  void onStarted();
  void onPaused();
  void onResumed();
  void onStopped();
  void onFinished();
  void onProgress(int progress);
  void onPlayError();

 private:
  explicit VoiceRecognizerImp(const std::string& initParam);

  // ISRRecorderDelegate
  void onReturnBuffer(const char* bytes, int size) override;
  void onRecorderLost() override;
  // ISRMSCEngineDelegate
  void onStop(ISRMSCEngine&) override;
  void onCancel(ISRMSCEngine&, int endCode) override;
  void onISRComplete(ISRMSCEngine&) override;
  void onResult(ISRMSCEngine&, const RecognitionResultList& results) override;
  void onUploadFail(ISRMSCEngine&, int endCode) override;
  void onUploadSuccess(ISRMSCEngine&) override;

  void setVRState(int state);
  void storeState(int state);
  bool isConnected();
  void initMSCEngineThread();
  // On the main thread, serialised with a cancel: the engine's first start has answered `code`, and
  // the attempt it came up for begins its session, ends with that error, or ends as cancelled.
  void engineCameUp(int code);
  // On the main thread, as cancel is: whether the attempt still wants the session startISR begins
  // (an attempt cancelled after its engine came up is ended here instead).
  bool attemptStillWantsSession();
  void startISR();
  void submitDataThread();
  void reGetDataThread();
  void startRecordTimeMonitor();
  void stopRecordTimeMonitor();
  void recordTimeMonitorEnd();
  void stopRecord();
  void errorHander(int code);
  std::string engineType() const;
  std::shared_ptr<VoiceRecognizerImpDelegate> delegate() const { return delegate_.lock(); }

  mutable std::mutex mutex_;
  std::unique_ptr<ISRRecorder> recorder_;
  std::shared_ptr<ISRMSCEngine> mscEngine_;
  std::vector<std::shared_ptr<PCMData>> recorderDataArray_;
  ISRLogManager logManager_;
  std::atomic<int> state_{kVRNone};
  std::atomic<bool> stateMoved_{false};  // wakes the submit thread's nap when the state changes
  std::atomic<int> endCode_{0};
  std::string engineType_;
  std::string engineParam_;
  std::string grammarId_;
  int sampleRate_ = 16000;
  ISRQueue dataQueue_;
  std::string appID_;
  ClockTimer recordMonitorTimer_;
  std::weak_ptr<VoiceRecognizerImpDelegate> delegate_;
  RemoteHostWatch remoteHost_;
  kit::LifeGuard guard_;
};
