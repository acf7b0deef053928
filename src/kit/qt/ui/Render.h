#pragma once
// Drawing view trees with Qt: the on-screen host, snapshots and benchmarks all go through here.

#include <QImage>
#include <QPainter>

#include "kit/ui/View.h"

namespace kit::ui {

// Draws `view` and its subviews; the painter's origin is the view's superview's origin.
void renderView(QPainter& painter, const View& view);
// Draws every visible window and the status bar, in screen points. Given the area being redrawn (in
// screen points, the painter untransformed), views wholly outside it are not drawn at all: Qt would
// clip their pixels anyway, but laying out a label's text or scaling a picture is the frame's cost,
// so the clock's turn drew the whole screen's views for a strip of status bar.
void renderScreen(QPainter& painter, const QRegion* redrawn = nullptr);
// Draws what the screen shows in `area` (screen points, on the pixel grid) onto a canvas of the
// area's size: a strip drawn ahead of the window's paint.
void renderScreenArea(QPainter& painter, const QRect& area);
// A transparent ARGB image of `size` points at `scale` pixels per point, ready to paint on.
QImage makeCanvas(Size size, double scale);

}  // namespace kit::ui
