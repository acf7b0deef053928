#pragma once
// Hands a URL to the app already running for the same home: `lumora URL` connects to the running
// app's private local socket (in the shared folder, which is the user's alone; the server also
// checks that the peer runs as the same user), sends the URL and waits until the app has handled
// it, so that whoever started `lumora URL` knows the app has the URL once that program ends.
//
// The shared folder can serve several homes (the user's runtime folder, when no LUMORA_HOME is
// set), so the socket's name carries the home: a launch reaches only a copy serving its own home,
// and a copy on another home of the same user starts beside it.
//
// A launch of the app with nothing to hand (`lumora` alone, while a copy runs) sends an empty URL:
// the running app comes to the front.
//
// Wire: the client sends the URL and a "\n" (at most kMaxUrlBytes; an empty line for none); the
// server answers "ok\n" after its handler ran, or closes without an answer.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Result.h"

namespace kit {

class UrlHandover {
 public:
  static constexpr std::size_t kMaxUrlBytes = 64 * 1024;

  // The socket of the copy serving this home (a file in the shared folder named after the home).
  static Result<std::filesystem::path> socketPath();

  // NotFound when no app is listening; Timeout when it did not take the connection and answer
  // within `timeout` (a copy that is stopped or hung holds up no launch for longer); Io when no
  // hand-over can be tried from here (no shared folder). An empty `url` asks the app to come to
  // the front.
  static Result<void> send(const std::string& url,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

  // Listens until destroyed. `handler` runs on the main thread, once per URL received (empty: a
  // launch with nothing to hand).
  // Fails when another app already listens for this home.
  static Result<std::unique_ptr<UrlHandover>> listen(std::function<void(const std::string&)> handler);
  ~UrlHandover();
  UrlHandover(const UrlHandover&) = delete;
  UrlHandover& operator=(const UrlHandover&) = delete;

 private:
  UrlHandover() = default;
  struct Pending;
  void acceptLoop();
  void admit(int fd, std::vector<Pending>& pending);
  // Reads what has arrived; false once the connection is done with (URL handed on, closed, too
  // long or past its time).
  bool readMore(Pending& pending);
  // Hands a whole line on to the main thread.
  void dispatch(Pending& pending);

  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kit
