#include "speech/frontend/adverts/AdvertiseControl.h"

#include "kit/ui/Dump.h"
#include "kit/ui/Font.h"
#include "kit/ui/Painter.h"
#include "speech/frontend/support/LogManager.h"

void AdvertiseItem::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  setNeedsDisplay();
}

void AdvertiseItem::draw(kit::Painter& painter, const kit::Rect& dirty) {
  kit::View::draw(painter, dirty);
  painter.setFillColor(kit::Color::rgb(123, 137, 172));
  painter.drawText(text_, bounds(), kit::Font::system(14), kit::TextAlignment::Center,
                   kit::LineBreakMode::TailTruncation);
}

void AdvertiseItem::describe(std::string& out) const {
  if (!text_.empty()) kit::ui::dumpText(out, "text", text_);
}

AdvertiseControl::AdvertiseControl(const kit::Rect& frame) : kit::View(frame) {
  // A line slides in from above the panel: outside the panel it would be drawn over the dialog's
  // credit line, so the panel shows only what lies inside it.
  setClipsToBounds(true);
  LogManager::showLog("+++++++++++++++%f %f %f %f", frame.origin.x, frame.origin.y, frame.size.width,
                      frame.size.height);
}

void AdvertiseControl::addAdvertiseItem(const std::string& text) {
  auto item = std::make_shared<AdvertiseItem>(kit::Rect{0, 0, frame().size.width, frame().size.height});
  item->setText(text);
  item->setHidden(true);
  addSubview(item);
  itemsViewArray_.push_back(item);
}

void AdvertiseControl::clearAdvertiseItem() {
  for (auto& item : itemsViewArray_) item->removeFromSuperview();
  itemsViewArray_.clear();
  index_ = 0;
}

void AdvertiseControl::start() {
  LogManager::showLog("advertise start");
  // Without lines there is nothing to rotate.
  if (subviews().empty()) return;
  subviews().front()->setHidden(false);
  startAnimation();
  timer_.start(std::chrono::milliseconds(static_cast<long long>(everyAdvertiseShowSecond_ * 1000)), true,
               [this] { onTimer(); });
}

void AdvertiseControl::stop() {
  LogManager::showLog("advertise stop");
  timer_.stop();
}

void AdvertiseControl::onTimer() {
  if (!itemsViewArray_.empty()) startAnimation();
}

void AdvertiseControl::startAnimation() {
  const int count = static_cast<int>(subviews().size());
  if (count == 0) return;
  ++index_;
  if (index_ >= count) index_ = count > 1 ? 1 : 0;
  const std::shared_ptr<kit::View> incoming = subviews()[static_cast<std::size_t>(index_)];
  const std::shared_ptr<kit::View> outgoing = subviews().front();
  LogManager::showLog("go = %d, come = %d", 0, index_);
  // The incoming line takes position 0 and the outgoing one its place: lines come back in order.
  if (incoming != outgoing) {
    incoming->removeFromSuperview();
    outgoing->removeFromSuperview();
    insertSubview(incoming, 0);
    insertSubview(outgoing, static_cast<std::size_t>(index_));
  }
  outgoing->setHidden(true);
  // The move-in from the top: the line starts above the panel and slides into place.
  const kit::Rect home = bounds();
  incoming->setHidden(false);
  incoming->setFrame({home.origin.x, home.origin.y - home.size.height, home.size.width, home.size.height});
  kit::View::animate(lifeGuard(), kTransitionSeconds, [incoming, home] { incoming->setFrame(home); }, {});
}

std::string AdvertiseControl::currentText() const {
  if (subviews().empty()) return {};
  auto* item = dynamic_cast<AdvertiseItem*>(subviews().front().get());
  return item ? item->text() : std::string();
}
