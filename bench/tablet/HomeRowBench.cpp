// Time per frame of scrolling the tablet home's row of 10 recipe cards end to end, every picture
// from the disk cache: each frame moves the row 13 points and draws the window into an image. Beside
// it a bare Qt scroll area moves 10 same-sized pictures on the same stride. Both run offscreen in
// one process (aim: the home within twice the bare view's time).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../Comparison.h"
#include "HomeRowFixture.h"
#include "kit/EventLoop.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/qt/ui/Render.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "tablet/screens/MainViewController_iPad.h"

namespace {

using namespace bench::homerow;

constexpr int kWidth = 1024, kHeight = 768;

void BM_TabletHomeRowScroll(benchmark::State& state) {
  auto home = std::make_shared<MainViewController_iPad>();
  auto nav = std::make_shared<kit::NavigationController>(home);
  auto window = std::make_shared<kit::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  kit::ScrollView& row = home->scrollView();
  if (!walkRowUntilEveryPictureShows(*home)) state.SkipWithError("the cards' pictures did not arrive");
  const double maxOffset = row.contentSize().width - row.frame().width();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  double offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kStep > maxOffset ? 0 : offset + kStep;
    row.setContentOffset({offset, 0});
    window->layoutIfNeeded();
    QPainter p(&image);
    kit::ui::renderView(p, *window);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  window->setHidden(true);
}
BENCHMARK(BM_TabletHomeRowScroll)->Unit(benchmark::kMicrosecond);

void BM_QtPictureRowScroll(benchmark::State& state) {
  QScrollArea area;
  area.setWidget(makeBarePictureStrip());
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.resize(kWidth, kHeight);
  area.show();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = area.horizontalScrollBar();
  int offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kStep > bar->maximum() ? 0 : offset + kStep;
    bar->setValue(offset);
    area.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_QtPictureRowScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A home of its own, offline, so that only the cache answers.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("lumora-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("LUMORA_HOME", home.c_str(), 1);
  kit::Application app(argc, argv, {.idiom = kit::Idiom::Tablet});
  kit::View::setAnimationsInstant(true);
  kit::Settings::setOverride("network.kind", "none");
  kit::Reachability::shared().refresh();
  fillCache();
  bool figured = false;
  const int status = bench::runComparing(argc, argv, [&](const bench::RatioReporter& reporter) {
    figured = reporter.ratio("BM_TabletHomeRowScroll", "BM_QtPictureRowScroll").has_value();
    reporter.printRatio("BM_TabletHomeRowScroll", "BM_TabletHomeRowScroll", "BM_QtPictureRowScroll",
                        "BM_QtPictureRowScroll", 2, "");
  });
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  // A run that could not give its figure fails (a benchmark left out by a filter gives none either).
  if (!figured) std::fprintf(stderr, "no figure: the row or the bare scroll failed or did not run\n");
  return figured ? status : 1;
}
