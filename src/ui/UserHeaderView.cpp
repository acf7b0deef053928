#include "ui/UserHeaderView.h"

#include <algorithm>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Pictures.h"

namespace {

const kit::Color kBackground = kit::Color::rgb(250, 250, 250);
const kit::Color kNameColour = kit::Color::rgb(214, 101, 118);
const kit::Color kTextColour = kit::Color::grey(0.4);

std::shared_ptr<kit::Label> textLabel(const kit::Rect& frame, double size, const kit::Color& colour) {
  auto label = std::make_shared<kit::Label>(frame);
  label->setFont(kit::Font::system(size));
  label->setTextColor(colour);
  label->setBackgroundColor(kit::Color::clear());
  return label;
}

}  // namespace

UserHeaderView::UserHeaderView(const kit::Rect& frame, const ChefInfo& userInfo) : kit::View(frame) {
  setBackgroundColor(kBackground);
  iconImageView_ = std::make_shared<kit::ImageView>(kit::Rect{10, 12, 50, 50});
  iconImageView_->setCornerRadius(25);
  iconImageView_->setBorderWidth(2);
  iconImageView_->setBorderColor(kit::Color::white());
  iconImageView_->setClipsToBounds(true);
  iconImageView_->setImage(kit::imageNamed("chef_default_icon.png"));
  addSubview(iconImageView_);
  iconFrame_ = std::make_shared<kit::ImageView>(kit::Rect{8, 10, 54, 54});
  iconFrame_->setImage(kit::imageNamed("iUImg+v.png"));
  addSubview(iconFrame_);

  nickNameLabel_ = textLabel({80, 10, 90, 30}, 17, kNameColour);
  cityLabel_ = textLabel({180, 10, 130, 30}, 14, kTextColour);
  jobLabel_ = textLabel({80, 35, 230, 30}, 14, kTextColour);
  descLabel_ = std::make_shared<VerticallyAlignedLabel>(kit::Rect{10, kDescTop, frame.width() - 20, kClosedDescHeight});
  descLabel_->setVerticalAlignment(VerticallyAlignedLabel::kTop);
  descLabel_->setFont(kit::Font::system(14));
  descLabel_->setTextColor(kTextColour);
  descLabel_->setNumberOfLines(3);
  descLabel_->setLineBreakMode(kit::LineBreakMode::TailTruncation);
  openMarker_ = std::make_shared<kit::ImageView>(kit::Rect{frame.width() - 30, 139, 20, 10});
  titleLabel_ = textLabel({10, 160, 200, 20}, 15, kit::Color::grey(0.2));
  titleLabel_->setText(kRecipesTitle);
  for (const auto& v : std::initializer_list<std::shared_ptr<kit::View>>{nickNameLabel_, cityLabel_, jobLabel_,
                                                                         descLabel_, openMarker_, titleLabel_})
    addSubview(v);

  fill(userInfo);
  addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
      lifeGuard(), [this](kit::GestureRecognizer& tap) { toggleOpen(tap.locationIn(this)); }));
}

void UserHeaderView::fill(const ChefInfo& userInfo) {
  nickNameLabel_->setText(userInfo.userName);
  cityLabel_->setText(userInfo.city + " " + userInfo.expert);
  jobLabel_->setText(userInfo.job);
  descLabel_->setText(userInfo.desc);
  setNeedsLayout();
}

void UserHeaderView::layoutSubviews() {
  const double width = bounds().width();
  nickNameLabel_->setFrame({80, 10, 90, 30});
  cityLabel_->setFrame({180, 10, 130, 30});
  jobLabel_->setFrame({80, 35, 230, 30});
  // A short nickname: the city follows it closely.
  const double nameWidth = nickNameLabel_->sizeThatFits({90, 30}).width;
  if (nameWidth < 90) {
    nickNameLabel_->setFrame({80, 10, nameWidth, 30});
    const double cityX = 80 + nameWidth + 10;
    cityLabel_->setFrame({cityX, 10, std::max(0.0, width - 10 - cityX), 30});
  }
  const double descHeight = isOpen_ ? openedDescHeight() : kClosedDescHeight;
  descLabel_->setFrame({10, kDescTop, width - 20, descHeight});
  openMarker_->setImage(kit::imageNamed(isOpen_ ? "chef_close.png" : "chef_open.png"));
  openMarker_->setFrame({width - 30, kDescTop + descHeight - 11, 20, 10});
  titleLabel_->setFrame({10, kDescTop + descHeight + 10, 200, 20});
}

void UserHeaderView::toggleOpen(kit::Point tapLocation) {
  if (tapLocation.y < kTopBand) return;
  isOpen_ = !isOpen_;
  kit::Rect frame = this->frame();
  if (isOpen_) {
    descLabel_->setNumberOfLines(0);
    descLabel_->setLineBreakMode(kit::LineBreakMode::WordWrap);
    frame.size.height = openedViewHeight();
  } else {
    descLabel_->setNumberOfLines(3);
    descLabel_->setLineBreakMode(kit::LineBreakMode::TailTruncation);
    frame.size.height = kClosedHeight;
  }
  setFrame(frame);
  setNeedsLayout();
  layoutIfNeeded();
  if (auto* d = delegate_.get()) d->headerHeightDidChanged(*this);
}

double UserHeaderView::openedDescHeight() const {
  kit::Label measure;
  measure.setFont(descLabel_->font());
  measure.setNumberOfLines(0);
  measure.setLineBreakMode(kit::LineBreakMode::WordWrap);
  measure.setText(descLabel_->text());
  const double height = measure.sizeThatFits({bounds().width() - 20, 10000}).height;
  return std::max(height, kMinOpenedDescHeight);
}
