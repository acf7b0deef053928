#pragma once
// The recognition engine wrapper: one object over the engine's recognition calls (QISR*). It builds
// the initialisation and session parameter strings, writes audio, notices the engine's end-of-speech
// report, polls for results on a thread of its own, parses them and ends the session on a completion
// thread, reporting each step to its delegate.
//
// Threads: the recognizer's submit thread writes audio (and so may call onStop, stop and one poll);
// the polling, completion and keyword-upload threads are this object's own (each holds the object
// alive while it runs, and is counted by kit::detachedWorkRunning until it returns: a test knows
// every report is made once none runs). The delegate is called on the thread that found the event.
// Locking: the session id and the flags are behind sessionMutex_ or atomic; completion runs under
// completeMutex_ and is started once per attempt, so a cancel that meets a running poll, write or
// keyword upload still ends the session once (that call's outcome is dropped), and an upload's late
// answer never ends a later attempt's session. Sleeps between polls run on kit::Clock.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "speech/frontend/recognition/RecognitionResult.h"

class ISRMSCEngine;

class ISRMSCEngineDelegate {
 public:
  virtual ~ISRMSCEngineDelegate() = default;
  virtual void onStop(ISRMSCEngine&) {}
  virtual void onCancel(ISRMSCEngine&, int /*endCode*/) {}
  virtual void onISRComplete(ISRMSCEngine&) {}
  virtual void onResult(ISRMSCEngine&, const RecognitionResultList&) {}
  virtual void onUploadFail(ISRMSCEngine&, int /*endCode*/) {}
  virtual void onUploadSuccess(ISRMSCEngine&) {}
};

// The two strings a session begins with.
struct SessionParams {
  std::string grammarList;
  std::string params;
  bool parseJson = true;  // plain_result=1 switches it off
};

// Builds them for an engine type (empty: "asr"), its caller parameters, grammar and sample rate.
SessionParams buildSessionParams(const std::string& engineType, const std::string& engineParam,
                                 const std::string& grammarId, int sampleRate);
// The caller parameters translated to the engine's names (",plr=1,vad_speech_tail=700,eos=700");
// *parseJson follows plain_result.
std::string engineParamMapping(const std::string& engineParam, bool* parseJson);

class ISRMSCEngine : public std::enable_shared_from_this<ISRMSCEngine> {
 public:
  static constexpr int kPollWaitMs = 100;
  static constexpr int kEmptyPollSleepMs = 500;
  static constexpr int kMaxEmptyPolls = 40;
  static constexpr int kAudioMore = 2;
  static constexpr int kAudioLast = 4;

  static std::shared_ptr<ISRMSCEngine> create();
  ~ISRMSCEngine();

  // The engine's configuration string for an init parameter string; nullopt without "appid=".
  static std::optional<std::string> buildConfigString(const std::string& initParam);
  int initialize(const std::string& initParam);
  void unInitialze();

  void setEngine(const std::string& engineType, const std::string& engineParam, const std::string& grammarId);
  void setSampleRate(int sampleRate);

  int start();
  bool putAudioData(const char* bytes, int length);
  void stop();
  void cancel();
  int getUpflow();
  int getDownflow();

  bool isInit() const { return isInit_.load(); }
  bool isSession() const { return isSession_.load(); }
  std::string sessionId() const;
  bool isParse() const;
  void setDelegate(std::weak_ptr<ISRMSCEngineDelegate> delegate);

 private:
  ISRMSCEngine() = default;

  int sessionBegin(const std::string& grammarList, const std::string& params);
  bool sessionEnd();
  bool putData(const char* bytes, int length, int audioStatus);
  bool endPutData();
  void errorGetResult(int code);
  void getDataOnRecording();
  void getDataOnISRThread(std::uint64_t attempt);
  void complete();
  void completeThread(std::uint64_t attempt);
  void handerData(const char* text);
  void uploadKeywordThread(std::string keywords, std::uint64_t attempt);
  // Ends the upload's session once its answer came: false (nothing ended, nothing to tell) when its
  // attempt was cancelled or ended meanwhile.
  bool endUploadAttempt(std::uint64_t attempt);
  int getFlow(const char* name);
  // Ends the attempt the poll belonged to: reports code and completes (once per attempt).
  void finishAttempt(int code);

  std::shared_ptr<ISRMSCEngineDelegate> delegate() const;

  mutable std::mutex sessionMutex_;
  std::string sessionId_;
  std::string engineType_ = "asr";
  std::string engineParam_;
  std::string grammarId_;
  int sampleRate_ = 16000;
  bool isParse_ = true;
  std::weak_ptr<ISRMSCEngineDelegate> delegate_;

  std::mutex completeMutex_;
  std::atomic<int> mspError_{0};
  std::atomic<bool> isGetDataThreadRun_{false};
  std::atomic<bool> pollCancelled_{false};  // wakes a poll sleeping between empty polls
  std::atomic<bool> isBackResult_{false};
  std::atomic<bool> isInit_{false};
  std::atomic<bool> isSession_{false};
  std::atomic<bool> completing_{false};    // completion started for the current attempt
  std::atomic<std::uint64_t> attempt_{0};  // counts sessions; a poll of an old one is dropped
};
