/*
 * Lists recognised phrases in a table and lets the user speak again, leave, or pick one to search
 * for. The recognition dialog is shared by the whole process, so this screen borrows it: it
 * becomes its delegate and parent on loading and on each appearance, and lets go on disappearing.
 * A result passes through phrasesOf into resultArray_, from which the table's rows are drawn, and
 * a tapped row goes to openVoiceKeyword together with this screen's history store.
 */
#include "screens/VoiceResultViewController.h"

#include <cstdio>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/TableViewCell.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceViewController.h"
#include "ui/MyBarButtonItem.h"

namespace {
// Tag by which cellForRow finds the text label again in a reused cell.
constexpr int kPhraseTag = 1000;
const kit::Color kButtonTitleColour = kit::Color::rgb(96, 64, 40);
}  // namespace

VoiceResultViewController::VoiceResultViewController(std::string nibName) : kit::ViewController(std::move(nibName)) {}

VoiceResultViewController::~VoiceResultViewController() {
  // Another screen may have become the dialog's delegate by now; only this screen's own
  // registration is removed.
  if (recognize_ && recognize_->delegate().get() == this) recognize_->setDelegate(nullptr);
  if (tableView_) {
    // The table is shared and may outlive this object, so its pointers back here are cleared.
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

void VoiceResultViewController::loadView() {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 416});
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  root->setBackgroundColor(kit::Color::grey(250 / 255.0));
  // The phrases take the room the screen has; the buttons stay 26 points above its bottom.
  tableView_ = std::make_shared<kit::TableView>(kit::Rect{0, 0, 320, 330});
  tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
  root->addSubview(tableView_);
  // The two buttons span 20 to 150 and 170 to 300, which leaves 20 points at each edge and between
  // them.
  repeatButton_ = std::make_shared<kit::Button>(kit::Rect{20, 350, 130, 40});
  repeatButton_->setAutoresizingMask(kit::Autoresizing::FlexibleTopMargin);
  repeatButton_->setTitle("再说一次");
  repeatButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { repeat(); });
  root->addSubview(repeatButton_);
  cancelButton_ = std::make_shared<kit::Button>(kit::Rect{170, 350, 130, 40});
  cancelButton_->setAutoresizingMask(kit::Autoresizing::FlexibleTopMargin);
  cancelButton_->setTitle("取消");
  cancelButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { cancel(); });
  root->addSubview(cancelButton_);
  setView(root);
}

void VoiceResultViewController::viewDidLoad() {
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("语音识别结果")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  tableView_->setSeparatorStyleNone(true);
  for (auto& button : {repeatButton_, cancelButton_}) {
    button->setBackgroundImage(kit::imageNamed("voice_button_bg.png"), kit::ControlState::Normal);
    button->setBackgroundImage(kit::imageNamed("voice_button_bg_over.png"), kit::ControlState::Highlighted);
    // Dark brown on the light beige buttons: white would barely show.
    button->setTitleColor(kButtonTitleColour, kit::ControlState::Normal);
    button->setTitleColor(kButtonTitleColour, kit::ControlState::Highlighted);
  }
  recognize_ = VoiceRecognize::sharedRecognize();
  // The delegate is set here already, so when the screen that pushed this one disappears later,
  // its check for itself as delegate fails and it leaves this registration alone.
  recognize_->setDelegate(kit::Guarded<VoiceRecognizeControlDelegate>(this));
  tableView_->addSubview(recognize_);
  // The dialog is a child of the table, so with scrolling off it keeps its place over the rows.
  tableView_->setScrollEnabled(false);
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  // The store is created before any row can be tapped; didSelectRow passes it on to record the
  // keyword.
  shopRecord_ = std::make_unique<ShopRecordDao>();
  shopRecord_->createDatabase();
}

void VoiceResultViewController::viewDidAppear(bool animated) {
  kit::ViewController::viewDidAppear(animated);
  if (!recognize_) return;
  // Takes the dialog back after viewDidDisappear has detached it, for example when a results
  // screen pushed from here is popped.
  tableView_->addSubview(recognize_);
  recognize_->setDelegate(kit::Guarded<VoiceRecognizeControlDelegate>(this));
}

void VoiceResultViewController::viewDidDisappear(bool animated) {
  kit::ViewController::viewDidDisappear(animated);
  if (!recognize_) return;
  // The attempt is cancelled first. The parent and the delegate are then released only if they are
  // still this screen's, because the next screen may already have claimed the dialog.
  recognize_->cancel();
  if (recognize_->superview() == tableView_.get()) recognize_->removeFromSuperview();
  if (recognize_->delegate().get() == this) recognize_->setDelegate(nullptr);
}

void VoiceResultViewController::setResultArray(std::vector<std::string> phrases) {
  resultArray_ = std::move(phrases);
  // The phrases may be set before the view is loaded, as the voice screen does before its push.
  // There is no table to reload then, and it reads the array once it has its data source.
  if (tableView_) tableView_->reloadData();
}

void VoiceResultViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void VoiceResultViewController::repeat() {
  std::puts("再说一次");
  if (recognize_) recognize_->start();
}

void VoiceResultViewController::cancel() {
  std::puts("取消");
  if (recognize_) recognize_->cancel();
  goBack();
}

void VoiceResultViewController::onResult(VoiceRecognizeControl& dialog, const RecognitionResultList& result) {
  // phrasesOf cuts the last character of each name and drops names shorter than two, so a result
  // with entries can still give no phrases.
  auto phrases = VoiceRecognize::phrasesOf(result);
  // The phrases listed stay; the dialog says nothing matched and offers to speak again.
  if (phrases.empty()) return dialog.resultsUnusable();
  setResultArray(std::move(phrases));
}

// The error code is not looked at: the same line is printed however the attempt ended.
void VoiceResultViewController::onRecognizeEnd(VoiceRecognizeControl&, int) { std::puts("识别结束"); }

int VoiceResultViewController::numberOfRows(kit::TableView&, int) { return static_cast<int>(resultArray_.size()); }

std::shared_ptr<kit::TableViewCell> VoiceResultViewController::cellForRow(kit::TableView& table, kit::IndexPath path) {
  // A cell's views are built once and reused; only the label's text changes from row to row.
  auto cell = table.dequeueReusableCell("Cell");
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "Cell");
    // One point shorter than the 44-point row, so the highlight stops where the divider at y 43
    // begins.
    auto selected = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 43});
    selected->setBackgroundColor(kit::Color::grey(240 / 255.0));
    cell->setSelectedBackgroundView(selected);
    auto label = std::make_shared<kit::Label>(kit::Rect{10, 7, 300, 30});
    label->setFont(kit::Font::system(14));
    label->setTextColor(kit::Color::grey(0.6));
    label->setBackgroundColor(kit::Color::clear());
    label->setTag(kPhraseTag);
    cell->contentView().addSubview(label);
    auto arrow = std::make_shared<kit::ImageView>(kit::Rect{294, 14, 16, 16});
    arrow->setImage(kit::imageNamed("arrow_right.png"));
    cell->contentView().addSubview(arrow);
    auto divider = std::make_shared<kit::ImageView>(kit::Rect{11, 43, 298, 1});
    divider->setImage(kit::imageNamed("list_bottom.png"));
    cell->contentView().addSubview(divider);
  }
  // The row is not checked here: it relies on numberOfRows and on the reload that follows each
  // change of the array.
  if (auto* label = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(kPhraseTag)))
    label->setText(resultArray_[static_cast<std::size_t>(path.row)]);
  return cell;
}

void VoiceResultViewController::didSelectRow(kit::TableView& table, kit::IndexPath path) {
  table.deselectRow(path, true);
  if (path.row < 0 || path.row >= static_cast<int>(resultArray_.size())) return;
  // A copy, so the phrase does not depend on resultArray_ while the next screen is being opened.
  const std::string phrase = resultArray_[static_cast<std::size_t>(path.row)];
  if (phrase.empty()) return;
  openVoiceKeyword(*this, shopRecord_.get(), phrase);
}
