/*
 * Draws the tablet's list of recognised phrases as a square panel with a title bar, a table and a
 * dock of two buttons. The panel knows nothing of the recogniser: its buttons call the two
 * functions given at construction, and a chosen phrase goes out as a notification. Phrases come in
 * through setPhrases, which reloads the table, and the row methods read them from phrases_.
 */
#include "screens/VoiceTabletPanel.h"

#include "kit/NotificationCenter.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/TableViewCell.h"

namespace {

// The table gets what the bar and the dock leave: 540 - 44 - 100 = 396 points, or seven full rows
// of 50 and part of an eighth.
constexpr double kSide = 540, kBarHeight = 44, kDockHeight = 100;
// The same number as kTableTag, but the label is looked up from a cell's content view, below the
// table, so the two do not clash.
constexpr int kPhraseLabelTag = 1000;
// Dark brown on the light beige button pictures, as on the phone's phrase list: white would barely
// show.
const kit::Color kDockTitleColour = kit::Color::rgb(96, 64, 40);

std::shared_ptr<kit::Button> dockButton(const char* title, int tag, kit::Rect frame) {
  auto button = std::make_shared<kit::Button>(frame);
  button->setTag(tag);
  button->setTitle(title);
  button->setBackgroundImage(kit::imageNamed("voice_button_bg.png"), kit::ControlState::Normal);
  button->setBackgroundImage(kit::imageNamed("voice_button_bg_over.png"), kit::ControlState::Highlighted);
  button->setTitleColor(kDockTitleColour, kit::ControlState::Normal);
  button->setTitleColor(kDockTitleColour, kit::ControlState::Highlighted);
  return button;
}

}  // namespace

VoiceTabletPanel::VoiceTabletPanel(std::function<void()> speakAgain, std::function<void()> cancel)
    : kit::View(kit::Rect{0, 0, kSide, kSide}), onSpeakAgain_(std::move(speakAgain)), onCancel_(std::move(cancel)) {
  setCornerRadius(10);
  setBackgroundColor(kit::Color::grey(250 / 255.0));
  addBar();
  table_ = std::make_shared<kit::TableView>(kit::Rect{0, kBarHeight, kSide, kSide - kBarHeight - kDockHeight});
  table_->setTag(kTableTag);
  table_->setSeparatorStyleNone(true);
  table_->setDataSource(this);
  table_->setDelegate(this);
  addSubview(table_);
  addDock();
}

VoiceTabletPanel::~VoiceTabletPanel() {
  // The table is shared and may outlive the panel, so its plain pointers back to it are cleared.
  table_->setDataSource(nullptr);
  table_->setDelegate(nullptr);
}

std::shared_ptr<kit::View> VoiceTabletPanel::titleBar(double titleHeight) {
  auto bar = std::make_shared<kit::View>(kit::Rect{0, 0, kSide, kBarHeight});
  bar->setBackgroundPattern(kit::imageNamed("navigationBg.png"));
  auto title = std::make_shared<kit::Label>(kit::Rect{0, 0, 200, titleHeight});
  // Centring keeps the title in the middle for any height: 40 gives y 2 to 42, 44 fills the bar
  // from 0 to 44.
  title->setCenter({kSide / 2, kBarHeight / 2});
  title->setText("语音搜索");
  title->setFont(kit::Font::system(20));
  title->setTextColor(kit::Color::grey(0.4));
  title->setTextAlignment(kit::TextAlignment::Center);
  title->setBackgroundColor(kit::Color::clear());
  bar->addSubview(title);
  return bar;
}

void VoiceTabletPanel::addBar() { addSubview(titleBar(40)); }

void VoiceTabletPanel::addDock() {
  auto dock = std::make_shared<kit::View>(kit::Rect{0, kSide - kDockHeight, kSide, kDockHeight});
  dock->setTag(kDockTag);
  dock->setBackgroundPattern(kit::imageNamed("voice_dock_bg_ipad.png"));
  addSubview(dock);
  // The buttons are children of the panel, not of the dock, so their y is in panel coordinates:
  // 540 - 100 + 30 = 470. They end at 510, 30 points above the bottom, and span 120 to 250 and 290
  // to 420, which leaves 120 on either side.
  speakAgain_ = dockButton("再说一次", kSpeakAgainTag, {120, kSide - kDockHeight + 30, 130, 40});
  speakAgain_->addAction(kit::ControlEvent::TouchUpInside, life_, [this](kit::Control&) {
    // An empty function is allowed and makes the button do nothing.
    if (onSpeakAgain_) onSpeakAgain_();
  });
  cancel_ = dockButton("取消", kCancelTag, {290, kSide - kDockHeight + 30, 130, 40});
  cancel_->addAction(kit::ControlEvent::TouchUpInside, life_, [this](kit::Control&) {
    if (onCancel_) onCancel_();
  });
  // Added after the dock so that they are drawn above its background.
  addSubview(speakAgain_);
  addSubview(cancel_);
}

void VoiceTabletPanel::setPhrases(std::vector<std::string> phrases) {
  phrases_ = std::move(phrases);
  // The reload must follow the change, since cellForRow indexes phrases_ by the row numbers the
  // table last counted.
  table_->reloadData();
}

int VoiceTabletPanel::numberOfRows(kit::TableView&, int) { return static_cast<int>(phrases_.size()); }

std::shared_ptr<kit::TableViewCell> VoiceTabletPanel::cellForRow(kit::TableView& table, kit::IndexPath path) {
  // A reused cell keeps its label, arrow and divider; only the text is set anew.
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "Cell");
    cell->setBackgroundColor(kit::Color::clear());
    auto selected = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 49});
    selected->setBackgroundColor(kit::Color::grey(240 / 255.0));
    cell->setSelectedBackgroundView(selected);
    auto label = std::make_shared<kit::Label>(kit::Rect{13, 10, 300, 30});
    label->setFont(kit::Font::system(18));
    label->setTextColor(kit::Color::grey(0.2));
    label->setBackgroundColor(kit::Color::clear());
    label->setTag(kPhraseLabelTag);
    cell->contentView().addSubview(label);
    auto arrow = std::make_shared<kit::ImageView>(kit::Rect{507, 15, 20, 20});
    arrow->setImage(kit::imageNamed("arrow_right.png"));
    cell->contentView().addSubview(arrow);
    // Fills the last two points of the 50-point row, 48 to 50.
    auto divider = std::make_shared<kit::ImageView>(kit::Rect{14, 48, 512, 2});
    divider->setImage(kit::imageNamed("voice_list_dash_ipad.png"));
    cell->contentView().addSubview(divider);
  }
  if (auto* label = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(kPhraseLabelTag)))
    label->setText(phrases_[static_cast<std::size_t>(path.row)]);
  return cell;
}

void VoiceTabletPanel::didSelectRow(kit::TableView&, kit::IndexPath path) {
  if (path.row < 0 || path.row >= static_cast<int>(phrases_.size())) return;
  // A copy, so the text does not depend on phrases_ while the notification's observers run; they
  // may close the panel or change its phrases.
  const std::string phrase = phrases_[static_cast<std::size_t>(path.row)];
  if (!phrase.empty()) kit::NotificationCenter::defaultCenter().post(kVoiceResultNotification, phrase);
}
