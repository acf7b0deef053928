// What the display shows of the desktop window, read back from the window system: unlike
// Screen::snapshot, which draws the kit's views again, it holds the native widgets over them (the
// web engine's pages).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "kit/Log.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/ui/ScreenGrab.h"

namespace kit::Screen {

bool grabShown(const std::string& path) {
  ui::ScreenHost* host = ui::ScreenHost::instance();
  if (!host || !host->isVisible() || !host->screen()) return false;
  // Other programs' windows on the same display may lie over ours (tests share one X display, a
  // user's desktop has other windows): bring it to the top first, as a user would before taking a
  // picture. Parts that were covered until now come back with the next round of paints.
  host->raise();
  host->repaint();
  QGuiApplication::sync();
  // The root window's pixels where the window lies: what the user sees, child windows included.
  const QPoint origin = host->mapToGlobal(QPoint(0, 0));
  const QPixmap shot = host->screen()->grabWindow(0, origin.x(), origin.y(), host->width(), host->height());
  if (shot.isNull() || !shot.save(QString::fromStdString(path), "PNG")) {
    kit::log(LogLevel::Warning, "screen grab: cannot write %s", path.c_str());
    return false;
  }
  return true;
}

}  // namespace kit::Screen
