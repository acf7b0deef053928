// Appending a page of 10 keyword results to a recipe list that already shows 1,000 (and 10,000),
// through the list screen base's page merge and table reload, beside the same 10 records appended
// to a plain vector. The screen's cost must not grow with the list already shown.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "ui/CookbookListViewController.h"

namespace {

CookItem record(int i) {
  CookItem item;
  item.cbId = "cb" + std::to_string(i);
  item.cbName = "菜谱 第 " + std::to_string(i) + " 道";
  item.cbBrief = "家常做法，简单易学。";
  item.userId = "u" + std::to_string(i % 6);
  item.makeTime = "30分钟";
  return item;
}

std::vector<CookItem> records(int from, int count) {
  std::vector<CookItem> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = from; i < from + count; ++i) out.push_back(record(i));
  return out;
}

// Pages are appended one after another, as a user scrolling on would; every 100 pages the list
// goes back (untimed) to the size under test, so vector growth is paid at its usual, amortized rate.
constexpr int kPagesBeforeReset = 100;

void BM_ListScreenAppendPage(benchmark::State& state) {
  const int shown = static_cast<int>(state.range(0));
  auto window = std::make_shared<kit::Window>(kit::Rect{0, 0, 320, 480});
  auto list = std::make_shared<CookbookListViewController>();
  window->setRootViewController(list);
  window->makeKeyAndVisible();
  const std::vector<CookItem> first = records(0, shown);
  int pages = kPagesBeforeReset;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    if (pages == kPagesBeforeReset) {
      list->setIsLoadingNew(true);
      list->showPage(first, 1 << 30);
      window->layoutIfNeeded();
      pages = 0;
    }
    std::vector<CookItem> next = records(shown + 10 * pages, 10);
    ++pages;
    state.ResumeTiming();
    list->setIsLoadingMore(true);
    list->showPage(std::move(next), 1 << 30);
    window->layoutIfNeeded();  // the visible rows take their cells
  }
  if (list->items().size() != static_cast<std::size_t>(shown + 10 * pages)) state.SkipWithError("page not appended");
}
BENCHMARK(BM_ListScreenAppendPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_VectorAppendPage(benchmark::State& state) {
  const int shown = static_cast<int>(state.range(0));
  const std::vector<CookItem> first = records(0, shown);
  std::vector<CookItem> items;
  int pages = kPagesBeforeReset;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    if (pages == kPagesBeforeReset) {
      items = first;
      pages = 0;
    }
    std::vector<CookItem> next = records(shown + 10 * pages, 10);
    ++pages;
    state.ResumeTiming();
    items.insert(items.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_VectorAppendPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const bench::ScratchHome home;  // the list screen looks its icons up in the home's disk cache
  kit::Application app(argc, argv);
  const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    for (const char* shown : {"1000", "10000"})
      reporter.printRatio(std::string("BM_ListScreenAppendPage/") + shown,
                          std::string("BM_ListScreenAppendPage/") + shown, std::string("BM_VectorAppendPage/") + shown,
                          std::string("BM_VectorAppendPage/") + shown, 0, "");
  });
  return status;
}
