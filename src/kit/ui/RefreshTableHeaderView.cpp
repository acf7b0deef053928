/*
 * Draws the pull-to-refresh header and holds the table open while a reload runs. setState is the
 * one place that matches the text, arrow and spinner to a state. Dragging moves it between Normal
 * and Pulling, while beginLoading and endLoading enter and leave Loading. Those two also animate
 * the table's top inset, so a begin needs its end, or the room stays open.
 */
#include "kit/ui/RefreshTableHeaderView.h"

#include <chrono>
#include <ctime>
#include <numbers>

#include "kit/Clock.h"
#include "kit/ui/Dump.h"
#include "kit/ui/Font.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScrollView.h"

namespace kit {
namespace {

constexpr double kBeginSeconds = 0.2;
constexpr double kEndSeconds = 0.3;
const Color kTextColour = Color::rgb(87, 108, 137);

std::string nowAsMinutes() {
  const std::time_t t = std::chrono::system_clock::to_time_t(kit::now());
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::shared_ptr<Label> makeLabel(const Rect& frame, const Font& font) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(font);
  label->setTextColor(kTextColour);
  label->setTextAlignment(TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  label->setAutoresizingMask(Autoresizing::FlexibleWidth);
  return label;
}

}  // namespace

RefreshTableHeaderView::RefreshTableHeaderView(const Rect& frame) : View(frame) {
  const double w = frame.width(), h = frame.height();
  setBackgroundColor(Color::rgb(226, 231, 237));
  setAutoresizingMask(Autoresizing::FlexibleWidth);

  // The parts are placed up from the bottom edge, which a pull uncovers first. With a height of
  // 400 the arrow starts at 335, just what a pull of 65 brings into view.
  lastUpdatedLabel_ = makeLabel({0, h - 30, w, 20}, Font::system(12));
  addSubview(lastUpdatedLabel_);
  statusLabel_ = makeLabel({0, h - 48, w, 20}, Font::boldSystem(13));
  addSubview(statusLabel_);

  arrow_ = std::make_shared<ImageView>(Rect{25, h - 65, 30, 55});
  arrow_->setImage(imageNamed("blueArrow.png"));
  addSubview(arrow_);

  spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
  spinner_->setFrame({25, h - 38, 20, 20});
  addSubview(spinner_);

  // state_ is Normal already, but the status text is not set until this runs.
  setState(RefreshState::Normal);
}

void RefreshTableHeaderView::setState(RefreshState state) {
  state_ = state;
  switch (state) {
    case RefreshState::Pulling:
      statusLabel_->setText(kPullingText);
      arrow_->setHidden(false);
      arrow_->setTransform(AffineTransform::rotation(std::numbers::pi));  // points up: let go
      spinner_->stopAnimating();
      break;
    case RefreshState::Normal:
      statusLabel_->setText(kNormalText);
      arrow_->setHidden(false);
      arrow_->setTransform(AffineTransform::identity());
      spinner_->stopAnimating();
      break;
    case RefreshState::Loading:
      statusLabel_->setText(kLoadingText);
      arrow_->setHidden(true);
      spinner_->startAnimating();
      break;
  }
}

void RefreshTableHeaderView::followDrag(double offsetY) {
  // Offsets are negative while the header is pulled into view. From Normal, -70 gives Pulling, and
  // moving back to -50 gives Normal again; at exactly -65 the state stays as it is. Loading
  // matches neither branch, so a drag cannot end it.
  if (state_ == RefreshState::Pulling && offsetY > -kTriggerHeight && offsetY < 0) {
    setState(RefreshState::Normal);
  } else if (state_ == RefreshState::Normal && offsetY < -kTriggerHeight) {
    setState(RefreshState::Pulling);
  }
}

void RefreshTableHeaderView::beginLoading(ScrollView& table) {
  setState(RefreshState::Loading);
  View::animate(kBeginSeconds, [&table] {
    // Read first so that the other three sides keep their values; the top is overwritten, not
    // added to.
    EdgeInsets inset = table.contentInset();
    inset.top = kTriggerHeight;
    table.setContentInset(inset);
  });
}

void RefreshTableHeaderView::endLoading(ScrollView& table) {
  View::animate(kEndSeconds, [&table] {
    EdgeInsets inset = table.contentInset();
    inset.top = 0;
    table.setContentInset(inset);
    // The header closes now, not at the next touch: a table resting in the header's room scrolls
    // back to its top (a finger still on it keeps what it holds).
    const Point offset = table.contentOffset();
    // A table resting at -65 goes to 0, while one scrolled down to 200 stays there.
    if (offset.y < 0 && !table.isDragging() && !table.isTracking()) table.setContentOffset({offset.x, 0});
  });
  setState(RefreshState::Normal);
  // Stamps the moment loading ended, whatever the reload brought.
  refreshLastUpdatedDate();
}

void RefreshTableHeaderView::refreshLastUpdatedDate() { lastUpdatedLabel_->setText("最后更新: " + nowAsMinutes()); }

void RefreshTableHeaderView::describe(std::string& out) const {
  View::describe(out);
  out += " state=" + std::to_string(static_cast<int>(state_));
}

}  // namespace kit
