// A scripted stand-in for the engine's recognition and common calls (QISR*, MSP*), linked into the
// wrapper's and the recognizer's unit tests in place of the engine: each call answers from a
// script the test sets up, and every call is recorded. Status sequences the speech stand-in cannot
// give on demand (41 empty polls, an end point mid-write, a poll held while a cancel arrives) come
// from here. Thread-safe: the calls arrive on the recognizer's and the wrapper's threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace scripted {

struct WriteAnswer {
  int code = 0;
  int epStatus = 0;
  int recogStatus = 1;  // 1: no result waiting, so no poll during recording
};

struct PollAnswer {
  int status = 2;  // 0 result, 2 none yet, 5 complete
  std::string text;
  int code = 0;
};

struct AudioWrite {
  std::size_t length = 0;
  int status = 0;
  std::string bytes;
};

class Engine {
 public:
  static Engine& get();
  void reset();

  // Script.
  void setInitCode(int code);
  void setSessionBeginCode(int code);
  void queueWrite(WriteAnswer answer);
  void queuePoll(PollAnswer answer);
  void setDefaultPoll(PollAnswer answer);
  void holdPolls(bool hold);    // polls wait until the hold is lifted
  void holdInit(bool hold);     // QISRInit waits until the hold is lifted
  void holdWrites(bool hold);   // audio writes wait until the hold is lifted, then find their session
  void holdUploads(bool hold);  // a session's uploads wait until the hold is lifted, then find their session
  void setUploadAnswer(const std::string& id, int code);
  void setLoginCode(int code);
  void setDownload(std::string payload, int code);

  // Record.
  std::vector<std::string> initConfigs() const;
  std::vector<std::string> sessionParams() const;
  std::vector<std::string> grammarLists() const;
  std::vector<AudioWrite> writes() const;
  int polls() const;
  int heldPolls() const;
  int heldWrites() const;   // writes that were held, in all
  int heldUploads() const;  // uploads that were held, in all
  int answeredUploads() const;
  bool initWaiting() const;
  // The thread that called QISRInit last (the recognizer's initialisation thread), as the kernel
  // numbers it: a test can wait for it to end without running the main loop.
  pid_t initThread() const;
  int sessionEnds() const;
  int finis() const;
  bool sessionOpen() const;
  std::vector<std::string> logins() const;  // "user|password|params"
  std::vector<std::string> downloads() const;
  std::vector<std::string> uploads() const;  // "name|data|params"
  int logouts() const;

  // The calls (used by the entry points).
  int init(const char* configs);
  const char* sessionBegin(const char* grammar, const char* params, int* code);
  int audioWrite(const char* id, const void* data, unsigned length, int status, int* ep, int* recog);
  const char* getResult(const char* id, int* status, int* code);
  // `session`: the session a recognition upload belongs to (none for the common upload).
  const char* upload(const char* session, const char* name, const void* data, int length, const char* params,
                     int* code);
  int sessionEnd(const char* id);
  int fini();
  int login(const char* user, const char* password, const char* params);
  const char* mspUpload(const char* name, const void* data, unsigned length, const char* params, int* code);
  const void* download(const char* params, unsigned* length, int* code);
  int logout();

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  int initCode_ = 0, sessionBeginCode_ = 0, loginCode_ = 0, downloadCode_ = 0;
  std::deque<WriteAnswer> writeScript_;
  std::deque<PollAnswer> pollScript_;
  PollAnswer defaultPoll_;
  bool holding_ = false, holdingInit_ = false, initWaiting_ = false, holdingWrites_ = false, holdingUploads_ = false;
  pid_t initThread_ = 0;
  int held_ = 0, heldWrites_ = 0, heldUploads_ = 0, answeredUploads_ = 0;
  std::string uploadId_ = "keylist-1";
  int uploadCode_ = 0;
  std::string download_;
  std::vector<std::string> initConfigs_, sessionParams_, grammarLists_, logins_, downloads_, uploads_;
  std::vector<AudioWrite> writes_;
  int polls_ = 0, sessionEnds_ = 0, finis_ = 0, logouts_ = 0, sessions_ = 0;
  bool open_ = false, initialised_ = false;
  std::string sessionId_, resultText_, uploadReturn_;
};

}  // namespace scripted
