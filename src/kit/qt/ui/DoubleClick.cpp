// The desktop's double-click interval and distance, from the platform through Qt's style hints.

#include <QGuiApplication>
#include <QStyleHints>

#include "kit/ui/ClickBurst.h"
#include "kit/ui/PressHold.h"

namespace kit {

std::chrono::milliseconds doubleClickInterval() {
  constexpr std::chrono::milliseconds kUsual{400};
  // The hints read the platform, which exists only once the application object does.
  if (!QGuiApplication::instance()) return kUsual;
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  return interval > 0 ? std::chrono::milliseconds(interval) : kUsual;
}

double doubleClickDistance() {
  constexpr double kUsual = 5;
  if (!QGuiApplication::instance()) return kUsual;
  const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
  return distance > 0 ? distance : kUsual;
}

}  // namespace kit
