#pragma once
// Other programs in tests: the app, stand-in partner apps. Started with an argument list (no
// shell), waited for with a time limit while the test's event loop keeps running, and killed at the
// end of the test if still running.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A program of the build tree: buildProgram("standins/lumora-partner-app").
std::filesystem::path buildProgram(const std::string& relative);

// The app as a URL scheme's handler. Another program (a partner app) starts it, so it is no child of
// the test: were the test gone by the time the URL arrives, the app would start in its place and
// never end. Its life is bounded instead.
std::vector<std::string> appAsUrlHandler();

class ChildProcess {
 public:
  // Starts `argv` (argv[0] a path) with the test's environment (its LUMORA_HOME included).
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();  // kills (SIGKILL) and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // The exit status once the child ended within `timeout`; nullopt if it still runs.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(120));
  bool running();
  // Whether the child stopped itself (SIGSTOP) within `timeout`: false when it ended first or still
  // runs. A program that stops at a chosen point of its work is killed there, stopped, by no race.
  bool waitForStop(std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

// Starts the build tree's `program` with `arguments` and kills it (SIGKILL) where it stopped itself:
// at the chosen step of its work, whatever the machine's load. False when it ended, or ran on, short
// of its stop, or would not die.
bool killWhereItStops(const std::string& program, const std::vector<std::string>& arguments);

// Runs a program to its end (at most `timeout`) and gives its exit status; nullopt on a time-out.
std::optional<int> runProgram(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout = std::chrono::seconds(120));

// What a shell command printed (standard output and whatever it sends there) and its exit status
// (-1 when it did not exit). For commands the test writes itself, that need the shell's words
// (`env -u`, `timeout`, `2>&1`); the caller bounds them.
struct CommandRun {
  int status = -1;
  std::string output;
};
CommandRun runCommandCapturing(const std::string& command);

}  // namespace testsupport
