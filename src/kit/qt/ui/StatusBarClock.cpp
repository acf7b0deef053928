#include "kit/qt/ui/StatusBarClock.h"

#include <QDateTime>

#include <chrono>

#include "kit/Clock.h"
#include "kit/qt/Convert.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"

namespace kit::ui {
namespace {

// What the desktop window's status bar last showed, and the text a redraw was last asked for (one
// request a turn, however long the frame takes to come).
std::string& drawnText() {
  static std::string text;
  return text;
}
std::string& askedText() {
  static std::string text;
  return text;
}

}  // namespace

std::string statusBarClockText() {
  if (platformIsOffscreen()) return "12:00";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kit::now().time_since_epoch()).count();
  return fromQString(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm")));
}

void statusBarClockDrawn(const std::string& text) {
  drawnText() = text;
  askedText().clear();
}

StatusBarClock::StatusBarClock() { sleepToNextMinute(); }

void StatusBarClock::sleepToNextMinute() {
  // The minute turns together in every time zone in use (each is a whole number of minutes from UTC).
  const auto nextMinute = std::chrono::floor<std::chrono::minutes>(kit::now()) + std::chrono::minutes(1);
  alarm_.set(nextMinute, [this](ClockAlarm::Ring) {
    look();
    sleepToNextMinute();
  });
}

void StatusBarClock::look() {
  ++looks_;
  Application* app = Application::shared();
  if (!app || app->isStatusBarHidden()) return;  // shown again, it is drawn whole
  const std::string now = statusBarClockText();
  if (now == drawnText() || now == askedText()) return;
  askedText() = now;
  requestRedraw(app->statusBarFrame());
}

}  // namespace kit::ui
