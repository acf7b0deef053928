// Time per frame of scrolling a 10,000-row table: each frame moves the list 7 points and draws the
// visible part into an image, once with the kit's TableView and once with a bare QListView showing
// the same rows at the same height and font, its scroll bar off as the kit's table draws none. Both
// run offscreen in the same process; the kit's time is printed as a multiple of the list's.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdlib>
#include <memory>
#include <string>

#include "TextRows.h"
#include "../Comparison.h"
#include "kit/qt/ui/Render.h"
#include "kit/qt/ui/TextEngine.h"
#include "kit/ui/Application.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

namespace {

constexpr int kRows = bench::kTextRows;
constexpr int kRowHeight = 44;
constexpr int kWidth = 320;
constexpr int kHeight = 416;  // the phone screen less status, navigation and nothing else
constexpr int kStep = 7;      // points per frame

void BM_KitTableScroll(benchmark::State& state) {
  bench::TextRows rows;
  auto window = std::make_shared<kit::Window>(kit::Rect{0, 0, kWidth, kHeight});
  auto table = std::make_shared<kit::TableView>(kit::Rect{0, 0, kWidth, kHeight});
  table->setDataSource(&rows);
  window->addSubview(table);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const double maxOffset = static_cast<double>(kRows) * kRowHeight - kHeight;
  double offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kStep > maxOffset ? 0 : offset + kStep;
    table->setContentOffset({0, offset});
    window->layoutIfNeeded();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    kit::ui::renderView(p, *window);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["cells_made"] = static_cast<double>(table->cellsCreated());
  window->setHidden(true);
}
BENCHMARK(BM_KitTableScroll)->Unit(benchmark::kMicrosecond);

class RowModel : public QStringListModel {
 public:
  using QStringListModel::QStringListModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::SizeHintRole) return QSize(kWidth, kRowHeight);
    return QStringListModel::data(index, role);
  }
};

void BM_QListViewScroll(benchmark::State& state) {
  QStringList texts;
  texts.reserve(kRows);
  for (int i = 0; i < kRows; ++i) texts << QString::fromStdString(bench::rowText(i));
  RowModel model(texts);
  QListView list;
  list.setModel(&model);
  list.setUniformItemSizes(true);
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list.setFont(kit::ui::qtFont(kit::Font::system(16)));
  list.setFrameShape(QFrame::NoFrame);
  list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // still moves the list, draws nothing
  list.resize(kWidth, kHeight);
  list.show();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = list.verticalScrollBar();
  int offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kStep > bar->maximum() ? 0 : offset + kStep;
    bar->setValue(offset);
    list.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_QListViewScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  kit::Application app(argc, argv);
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_KitTableScroll", "kit table", "BM_QListViewScroll", "bare QListView", 0, ", per frame");
  });
}
