// A scripted stand-in for the engine's synthesis calls (QTTS*), linked into the synthesis unit tests
// in place of the engine: each audio poll answers the next block of a script, and every call is
// recorded. Orders the speech stand-in cannot give on demand (an error mid-stream, a poll held while
// a cancel arrives, empty blocks between audio) come from here. Thread-safe.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace scripted {

struct SynthBlock {
  std::string audio;
  int status = 1;   // 1 more follows, 2 the text is done
  int code = 0;     // the poll's error
  long ced = -1;    // text bytes done after this block (-1: no audio information)
  int stallMs = 0;  // the poll answers this late (a stalled stream)
};

class Synthesis {
 public:
  static Synthesis& get();
  void reset();

  // Script.
  void setInitCode(int code);
  void setSessionBeginCode(int code);
  void setTextPutCode(int code);
  void queueBlock(SynthBlock block);
  void holdAudio(bool hold);  // audio polls wait until the hold is lifted

  // Record.
  std::vector<std::string> initConfigs() const;
  std::vector<std::string> sessionParams() const;
  std::vector<std::string> texts() const;
  int audioGets() const;
  int heldGets() const;
  int sessionEnds() const;
  int finis() const;
  bool sessionOpen() const;

  // The calls (used by the entry points).
  int init(const char* configs);
  const char* sessionBegin(const char* params, int* code);
  int textPut(const char* id, const char* text, int length);
  const void* audioGet(const char* id, unsigned* length, int* status, int* code);
  const char* audioInfo(const char* id);
  int sessionEnd(const char* id);
  int fini();
  int getParam(const char* id, const char* name, char* value, unsigned* length);

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  int initCode_ = 0, sessionBeginCode_ = 0, textPutCode_ = 0;
  std::deque<SynthBlock> script_;
  bool holding_ = false, initialised_ = false, open_ = false;
  int held_ = 0, gets_ = 0, sessionEnds_ = 0, finis_ = 0, sessions_ = 0;
  std::vector<std::string> initConfigs_, sessionParams_, texts_;
  std::string sessionId_, lastAudio_, info_;
};

}  // namespace scripted
