#pragma once
// The synthesis engine wrapper: the one process-wide object over the engine's synthesis calls
// (QTTS*). It builds the configuration and session parameter strings, keeps the synthesis settings
// and runs one session at a time: a worker thread begins the session, puts the text and polls the
// audio, a completion thread ends the session. Every audio block, the progress, errors and the
// completion go to the delegate.
//
// Lifetime: instance() hands out the shared engine; it lives while someone holds it (and while its
// own threads run) and finalises the engine's synthesis side when the last holder lets go.
// Threads: the setters, start, cancel and the counters on the caller's thread (the main one);
// initialize on the synthesizer's init thread; the delegate is called on the worker and completion
// threads. Settings are behind mutex_; flags are atomic.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "speech/frontend/support/LogManager.h"

class TTSEngine;

class TTSEngineDelegate {
 public:
  virtual ~TTSEngineDelegate() = default;
  virtual void onTTSEngineError(TTSEngine&, int /*code*/) {}
  virtual void onTTSComplete(TTSEngine&) {}
  // The bytes are valid only during the call.
  virtual void onAudioBuffer(const char* /*bytes*/, unsigned /*length*/) {}
  // Percentage 0..100, never going down within a session.
  virtual void onSynthesizerProgress(TTSEngine&, float /*percent*/) {}
};

// The owned copy of one audio block.
struct BufferData {
  std::string bytes;
};

// Session timing: when the session began and when its first audio arrived.
class TTSLogManager : public LogManager {
 public:
  void sessionBegin();
  void dataArrived();
  void generateInfo();
  bool writeLogFile() override;

 private:
  std::chrono::system_clock::time_point sessionBeginDate_;
  std::chrono::system_clock::time_point firstDataArrived_;
  bool isFirstDataArrived_ = false;
};

class TTSEngine : public std::enable_shared_from_this<TTSEngine> {
 public:
  static constexpr int kDefaultTimeoutMs = 20000;
  static constexpr int kPollSleepMs = 100;
  static constexpr int kStatusComplete = 2;
  static constexpr int kNoAppId = 109;
  static constexpr int kNotGb18030 = -1;
  static constexpr int kBusy = 10103;  // the engine's "operation not allowed": a session runs

  static std::shared_ptr<TTSEngine> instance();
  ~TTSEngine();
  TTSEngine(const TTSEngine&) = delete;
  TTSEngine& operator=(const TTSEngine&) = delete;

  // The configuration string for an init parameter string; nullopt without "appid=".
  static std::optional<std::string> buildConfigString(const std::string& initParam);
  int initialize(const std::string& initParam);
  void unInitialze();

  void setText(const std::string& text, const std::string& params);
  void setSampleRate(int rate);
  // "1" switches the background sound on, "0" off; other values change nothing.
  void setBackgroundSound(const std::string& value);
  void setVoiceName(const std::string& name);
  void setSpeed(unsigned speed);

  // Starts a session on the worker thread: 0, or kBusy while the previous one still runs.
  int start();
  // Ends the session at the worker's next look (after the current engine call).
  void cancel();
  std::string getSessionParams() const;
  int getUpflow();
  int getDownflow();

  bool isInit() const { return isInit_.load(); }
  bool isSession() const { return isSession_.load(); }
  // The worker or completion thread still runs.
  bool isWorking() const { return working_.load(); }
  void setDelegate(std::weak_ptr<TTSEngineDelegate> delegate);

 private:
  TTSEngine() = default;

  int sessionBegin();
  bool sessionEnd();
  void textHanderThread();
  void audioGetLoop(const std::string& sessionId);
  void notifySynthesizeProgress(const std::string& sessionId, std::size_t textBytes);
  void completeThread();
  int getFlow(const char* name);
  std::string sessionId() const;
  std::shared_ptr<TTSEngineDelegate> delegate() const;

  mutable std::mutex mutex_;
  std::string sessionId_;
  std::string backgroundSound_;
  std::string text_;
  std::string voiceName_ = "xiaoyan";
  int sampleRate_ = 16000;
  unsigned volume_ = 100;
  unsigned speed_ = 5;
  std::string enginType_;
  std::weak_ptr<TTSEngineDelegate> delegate_;
  std::mutex sessionEndMutex_;

  float progress_ = 0;  // worker thread only
  std::atomic<bool> isGetDataThreadRun_{false};
  std::atomic<bool> cancelled_{false};  // wakes the worker's sleep
  std::atomic<bool> working_{false};
  std::atomic<bool> isInit_{false};
  std::atomic<bool> isSession_{false};
};
