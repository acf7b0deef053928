// Exchanges between programs: a 10 MB pasteboard item written here and read by another process,
// beside a plain file written and read the same way in the same run (aim: within 1.3x); and a
// `lumora URL` hand-over to this process beside starting a bare program that exits (reported).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Pasteboard.h"
#include "kit/SharedFolder.h"
#include "kit/UrlHandover.h"

extern char** environ;

namespace {

const std::string& payload() {
  static const std::string bytes = [] {
    std::string b(10 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 2654435761u) >> 13);
    return b;
  }();
  return bytes;
}

// Runs `read` in a child process (the other program) and waits for it.
template <class Read>
bool inOtherProcess(Read read) {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(read() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PasteboardTenMegabytesToAnotherProgram(benchmark::State& state) {
  auto board = kit::Pasteboard::withName("bench", true);
  if (!board) return state.SkipWithError("no board");
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    if (!(*board)->setData("content", payload())) state.SkipWithError("write failed");
    const bool ok = inOtherProcess([] {
      auto other = kit::Pasteboard::withName("bench", false);
      return other && (*other)->dataForType("content").value_or("").size() == payload().size();
    });
    if (!ok) state.SkipWithError("the other program read something else");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload().size()));
}

void BM_PlainFileTenMegabytesToAnotherProgram(benchmark::State& state) {
  const auto file = *kit::SharedFolder::path() / "plain.bin";
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    if (!kit::files::writeAtomically(file, payload())) state.SkipWithError("write failed");
    const bool ok = inOtherProcess([&] { return kit::files::readAll(file).value_or("").size() == payload().size(); });
    if (!ok) state.SkipWithError("the other program read something else");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload().size()));
}

int spawnAndWait(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // The loop runs meanwhile: the hand-over's handler runs on this (main) thread.
  while (::waitpid(pid, &status, WNOHANG) == 0) kit::processEventsOnce(std::chrono::milliseconds(1));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_LumoraUrlHandover(benchmark::State& state) {
  kit::ensureEventLoop();
  int received = 0;
  auto server = kit::UrlHandover::listen([&](const std::string&) { ++received; });
  if (!server) return state.SkipWithError("cannot listen");
  const std::string lumora = std::string(LUMORA_BUILD_DIR) + "/src/app/lumora";
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    if (spawnAndWait({lumora, "lumora://bench"}) != 0) state.SkipWithError("lumora failed");
  }
  if (received != static_cast<int>(state.iterations())) state.SkipWithError("URLs lost");
}

void BM_BareProgramThatExits(benchmark::State& state) {
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    if (spawnAndWait({"/bin/true"}) != 0) state.SkipWithError("/bin/true failed");
  }
}

BENCHMARK(BM_PasteboardTenMegabytesToAnotherProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFileTenMegabytesToAnotherProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LumoraUrlHandover)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareProgramThatExits)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A scratch home, so that boards and the hand-over socket meet only this benchmark.
  const bench::ScratchHome home;
  (void)payload();  // made before timing starts
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_PasteboardTenMegabytesToAnotherProgram/real_time", "pasteboard",
                        "BM_PlainFileTenMegabytesToAnotherProgram/real_time", "plain file", 1.3,
                        ", 10 MB to another program");
    reporter.printRatio("BM_LumoraUrlHandover/real_time", "lumora URL hand-over", "BM_BareProgramThatExits/real_time",
                        "a bare program", 0, "");
  });
}
