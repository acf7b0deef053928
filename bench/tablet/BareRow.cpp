// lumora-bare-row: the yardstick for dragging the tablet home's row: a plain Qt Widgets window of the
// app's size and background holding a QScrollArea where the app's row lies, with the same ten cards
// on the same stride, each made of stock widgets (a white frame with a rounded grey border, the
// 370-point picture, the title, the brief, the author's line, the time and effect lines with their
// icons, the 查看详细 button), which follows the mouse while a button is held: its scroll bar's value
// set from each move, the least a drag can do. A notch of the wheel turns a page, as the app's
// paging row does (a bare scroll area's own 60 pixels a notch would set a sliver beside a page). Like the app's probe it tells the bench where the row
// is and then each frame on the display (bench/tablet/DragProbe.h), until it is killed.
// Usage: lumora-bare-row WIDTH HEIGHT ROW_X ROW_Y ROW_WIDTH ROW_HEIGHT (window pixels; fd 3 open)

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "DragProbe.h"

namespace {

constexpr int kCards = 10;
constexpr int kCardWidth = 370, kCardHeight = 600, kStride = 383, kMargin = 13;
const QColor kBackground(250, 250, 250);
const QColor kFrameGrey(210, 210, 210);

// A card's white face and its rounded grey border.
class CardFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kFrameGrey);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

QLabel* text(QWidget* card, const QString& words, int pointSize, bool bold, int grey, const QRect& at) {
  auto* label = new QLabel(words, card);
  QFont font = label->font();
  font.setPixelSize(pointSize);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(grey, grey, grey));
  label->setPalette(palette);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(at);
  return label;
}

QLabel* picture(QWidget* card, const QColor& colour, const QRect& at) {
  QPixmap pixmap(at.size());
  pixmap.fill(colour);
  auto* label = new QLabel(card);
  label->setPixmap(pixmap);
  label->setGeometry(at);
  return label;
}

QWidget* card(QWidget* strip, int i) {
  auto* card = new CardFrame(strip);
  card->setGeometry(kMargin + kStride * i, 0, kCardWidth, kCardHeight);
  const int w = kCardWidth - 36, half = w / 2;
  picture(card, QColor::fromHsv(i * 36, 120, 220), {1, 1, 370, 370});
  picture(card, QColor(180, 180, 180), {13, 325, 86, 76});
  text(card, "dadu: 小厨", 12, false, 102, {104, 371, kCardWidth - 208, 25});
  text(card, QString("红烧肉 %1").arg(i), 18, true, 51, {18, 418, w, 26});
  text(card, "家常做法，肥而不腻。", 16, false, 102, {18, 448, w, 22});
  picture(card, QColor(230, 120, 120), {18, 502, 18, 18});
  text(card, "爱心时间: 30分钟", 14, false, 102, {39, 498, half, 26});
  picture(card, QColor(230, 120, 120), {half + 28, 502, 18, 18});
  text(card, "爱情功效: 开胃", 14, false, 102, {half + 49, 498, kCardWidth - 18 - (half + 49), 26});
  auto* button = new QPushButton("查看详细", card);
  button->setFlat(true);
  button->setGeometry(1, kCardHeight - 51, kCardWidth - 2, 50);
  auto* separator = new QFrame(card);
  separator->setFrameShape(QFrame::HLine);
  separator->setGeometry(1, kCardHeight - 51, kCardWidth - 2, 1);
  return card;
}

// Follows the mouse while its button is held, anywhere in the window: the row's offset is where it
// was at the press, less how far the mouse has moved since.
class Drag : public QObject {
 public:
  explicit Drag(QScrollBar& bar) : bar_(bar) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!watched->isWidgetType()) return false;
    if (e->type() == QEvent::MouseButtonPress) {
      const auto* m = static_cast<QMouseEvent*>(e);
      pressedAt_ = m->globalPosition().x();
      valueAtPress_ = bar_.value();
      held_ = true;
      return true;
    }
    if (e->type() == QEvent::MouseMove && held_) {
      bar_.setValue(valueAtPress_ - static_cast<int>(static_cast<QMouseEvent*>(e)->globalPosition().x() - pressedAt_));
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) held_ = false;
    if (e->type() == QEvent::Wheel) {
      // A notch turns a page, as the app's paging row does: the same cards come into view.
      const QPoint turn = static_cast<QWheelEvent*>(e)->angleDelta();
      const int notch = turn.x() != 0 ? turn.x() : turn.y();
      if (notch == 0) return true;
      const int page = bar_.pageStep();
      const int at = static_cast<int>(std::lround(static_cast<double>(bar_.value()) / page));
      bar_.setValue((at + (notch < 0 ? 1 : -1)) * page);
      return true;
    }
    return false;
  }

 private:
  QScrollBar& bar_;
  double pressedAt_ = 0;
  int valueAtPress_ = 0;
  bool held_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 7) {
    std::fprintf(stderr, "usage: lumora-bare-row WIDTH HEIGHT ROW_X ROW_Y ROW_WIDTH ROW_HEIGHT\n");
    return 2;
  }
  int n[6];
  for (int i = 0; i < 6; ++i) n[i] = std::atoi(argv[i + 1]);
  QWidget window;
  window.setFixedSize(n[0], n[1]);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, kBackground);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  auto* area = new QScrollArea(&window);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setGeometry(n[2], n[3], n[4], n[5]);
  auto* strip = new QWidget;
  strip->setFixedSize(kStride * kCards + kMargin, kCardHeight);
  for (int i = 0; i < kCards; ++i) card(strip, i);
  area->setWidget(strip);
  area->viewport()->setAutoFillBackground(true);
  area->viewport()->setPalette(palette);
  const Drag drag(*area->horizontalScrollBar());
  window.show();
  // Told once the window is on show and has drawn its first frame.
  while (!window.windowHandle() || !window.windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();
  bench::drag::displayRoundTrip();
  const bench::drag::FrameReporter frames;
  bench::drag::announce(window, area->geometry());
  return app.exec();
}
