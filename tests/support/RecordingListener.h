#pragma once
// A second stand-in listener on loopback that answers 404 to everything, or every GET with one text,
// and records what reached it: the "other host" a redirect points at.

#include <string>

#include "common/HttpStandin.h"

namespace testsupport {

class RecordingListener {
 public:
  RecordingListener();  // fails the current test (ADD_FAILURE) when no port can be bound
  // Answers every GET with 200 and `answer` (the page a redirect leads to, answering as a success).
  explicit RecordingListener(std::string answer);
  ~RecordingListener();
  RecordingListener(const RecordingListener&) = delete;
  RecordingListener& operator=(const RecordingListener&) = delete;

  std::string origin() const;  // "http://127.0.0.1:PORT"
  standins::RequestLog& requests() { return log_; }
  // Whether any request that arrived carried `text` in its address, a header or its body.
  bool sawText(const std::string& text) const;

 private:
  standins::RequestLog log_;
  standins::Misbehaviours none_;
  standins::HttpStandin server_;
};

}  // namespace testsupport
