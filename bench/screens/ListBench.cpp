// Opening the shopping list with 200 recipes on it (10 ingredients each), from making the screen to
// its first rows showing in a window offscreen, beside reading the same 200 archives in a plain loop
// in the same run. The counter "archive_reads" says how many archive files one opening read: each
// recipe's once, so 200.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../Comparison.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "screens/ListViewController.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"

namespace {

constexpr int kRecipes = 200;
constexpr int kIngredients = 10;

std::vector<std::string>& listIds() {
  static std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kRecipes; ++i) {
      CookItem item;
      item.cbId = "bench" + std::to_string(i);
      item.cbName = "第" + std::to_string(i) + "道菜";
      item.cbMiddlePic = "http://127.0.0.1:9/pics/" + item.cbId + ".jpg";
      for (int k = 0; k < kIngredients; ++k)
        item.preparesList.push_back("食材" + std::to_string(k) + ":" + std::to_string(k) + "克");
      item.stepList.push_back({"1", "按部就班地做好这一步。", "http://127.0.0.1:9/pics/step.jpg"});
      if (!CookbookDBTools::addCookItemToListDB(item)) std::abort();
      out.push_back(item.cbId);
    }
    return out;
  }();
  return ids;
}

void BM_OpenShoppingListOf200(benchmark::State& state) {
  (void)listIds();
  auto window = std::make_shared<kit::Window>();
  window->makeKeyAndVisible();
  std::size_t reads = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    const std::size_t before = CookItemArchive::archiveReadCount();
    auto screen = std::make_shared<ListViewController>();
    window->setRootViewController(std::make_shared<kit::NavigationController>(screen));
    // The list is read on a worker: the opening ends when its first rows show.
    if (!kit::waitUntil([&] { return screen->items().size() == kRecipes && screen->tableView().cellForRow({0, 0}); }))
      state.SkipWithError("the list did not show");
    reads = CookItemArchive::archiveReadCount() - before;
    window->setRootViewController(nullptr);
  }
  state.counters["archive_reads"] = static_cast<double>(reads);
  if (reads != kRecipes) state.SkipWithError("an archive was read more than once");
}
BENCHMARK(BM_OpenShoppingListOf200)->Unit(benchmark::kMillisecond);

void BM_ReadSameArchivesInALoop(benchmark::State& state) {
  const std::vector<std::string>& ids = listIds();
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    for (const std::string& id : ids) {
      auto item = CookItemArchive::restoreCookItemFromListWithCookID(id);
      benchmark::DoNotOptimize(item);
    }
  }
}
BENCHMARK(BM_ReadSameArchivesInALoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A home of its own, so that the list written here touches nobody's.
  const auto home = std::filesystem::temp_directory_path() / ("lumora-listbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  setenv("LUMORA_HOME", home.c_str(), 1);
  kit::Application app(argc, argv);
  kit::View::setAnimationsInstant(true);
  kit::Settings::setOverride("network.kind", "wifi");
  const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_OpenShoppingListOf200", "opening the list", "BM_ReadSameArchivesInALoop",
                        "reading the archives in a loop", 0, "");
  });
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
