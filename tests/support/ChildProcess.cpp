#include "support/ChildProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "support/Spin.h"

extern char** environ;

namespace testsupport {

std::filesystem::path buildProgram(const std::string& relative) {
  const char* build = std::getenv("LUMORA_BUILD_DIR");
  return std::filesystem::path(build ? build : ".") / relative;
}

std::vector<std::string> appAsUrlHandler() {
  return {"/usr/bin/timeout", "--kill-after=5", "120",
          std::filesystem::absolute(buildProgram("src/app/lumora")).string()};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  // The child dies with this process: a test program killed for running too long must not leave
  // its programs running (a `lumora URL` that finds no app becomes the app and never ends).
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the test program has threads.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // A process group of its own, whose parent (the test) stays in the session: a child the test
    // stops is then never in an orphaned group, which the kernel hangs up (SIGHUP) when another
    // program of the test's group ends while it is stopped.
    ::setpgid(0, 0);
    ::execve(raw.front(), raw.data(), environ);
    ::_exit(127);
  }
  if (pid > 0) pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool ChildProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

bool ChildProcess::waitForStop(std::chrono::milliseconds timeout) {
  bool stopped = false;
  (void)spinUntil(
      [&] {
        if (pid_ <= 0 || status_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) return false;
        if (WIFSTOPPED(status)) {
          stopped = true;
        } else {
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return true;
      },
      timeout);
  return stopped;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  // The loop keeps running meanwhile: the child may be handing something to this process.
  if (!spinUntil([this] { return !running(); }, timeout)) return std::nullopt;  // still running
  return status_;
}

CommandRun runCommandCapturing(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::optional<int> runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  ChildProcess child(argv);
  if (!child.started()) return std::nullopt;
  return child.waitForExit(timeout);
}

bool killWhereItStops(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{buildProgram(program).string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess writer(argv);
  if (!writer.started() || !writer.waitForStop()) return false;
  return ::kill(writer.pid(), SIGKILL) == 0 && writer.waitForExit(std::chrono::seconds(30)).has_value();
}

}  // namespace testsupport
