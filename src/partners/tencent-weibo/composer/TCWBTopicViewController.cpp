/*
 * Feeds a table from one of two lists: the given topics, or the matches rebuilt on each change of
 * the search text. Row count, cell text and selection all read rows(), so they agree as long as
 * the table is reloaded after a switch. Set the topics before the view loads, since setTopic()
 * does not reload the table. A selection is handed to the composer through a guarded reference,
 * and both selection and cancel end in close().
 */
#include "partners/tencent-weibo/composer/TCWBTopicViewController.h"

#include "kit/Reachability.h"
#include "kit/Timer.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/TableViewCell.h"
#include "partners/tencent-weibo/composer/TCWBComposerText.h"
#include "partners/tencent-weibo/composer/TCWBRebroadcastMsgViewController.h"

namespace {
constexpr double kTopicSearchBarHeight = 44;
// "music" becomes "#music#"; rows and inserted text share this form.
std::string tag(const std::string& topic) { return "#" + topic + "#"; }
}  // namespace

// An empty list is refused and leaves the topics already held untouched.
bool TCWBTopicViewController::setTopic(const std::vector<std::string>& topics) {
  if (topics.empty()) return false;
  arrTopic_ = topics;
  return true;
}

bool TCWBTopicViewController::setRebroadcatstMsgViewController(TCWBRebroadcastMsgViewController* composer) {
  if (!composer) return false;
  // The token ties the reference to the composer's lifetime, so the picker neither owns it nor
  // keeps it alive.
  rebroadcastviewController_ = kit::Guarded<TCWBRebroadcastMsgViewController>(composer, composer->lifeGuard().token());
  return true;
}

unsigned TCWBTopicViewController::supportedInterfaceOrientations() { return kit::OrientationMask::Portrait; }

void TCWBTopicViewController::viewDidLoad() {
  if (kit::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
  const kit::Rect bounds = view().bounds();
  view().setBackgroundColor(kit::Color::white());
  searchBar_ = std::make_shared<kit::SearchBar>(kit::Rect{0, 0, bounds.width(), kTopicSearchBarHeight});
  searchBar_->setPlaceholder(tcwb::composerText("Search topic"));
  searchBar_->setShowsCancelButton(true);
  searchBar_->setDelegate(kit::Guarded<kit::SearchBarDelegate>(this, lifeGuard().token()));
  view().addSubview(searchBar_);
  // Takes the height left under the search bar: a 480 pt high view gives a table of 436 pt.
  table_ = std::make_shared<kit::TableView>(
      kit::Rect{0, kTopicSearchBarHeight, bounds.width(), bounds.height() - kTopicSearchBarHeight});
  view().addSubview(table_);
  table_->setDelegate(kit::Guarded<kit::TableViewDelegate>(this, lifeGuard().token()));
  table_->setDataSource(kit::Guarded<kit::TableViewDataSource>(this, lifeGuard().token()));
  // Centred across the view: at 320 pt wide, x is (320 - 160) / 2 = 80.
  noteView_ = std::make_shared<UINoteView>(
      kit::Rect{(bounds.width() - UINoteView::kSide) / 2, 80, UINoteView::kSide, UINoteView::kSide});
  view().addSubview(noteView_);
  // Checked once, on load. The delayed call is bound to this controller's life guard because the
  // lambda captures this. The topics are local, so the list is still filled when offline.
  if (kit::Reachability::shared().currentStatus() == kit::NotReachable)
    kit::callAfter(lifeGuard(), std::chrono::milliseconds(1000), [this] { showNoteView("网络请求失败,稍候请重试"); });
}

// Needs viewDidLoad() to have created the note. The text is set first because that also sizes the
// label.
void TCWBTopicViewController::showNoteView(const std::string& text) {
  noteView_->setNoteText(text);
  noteView_->showNoteView();
}

int TCWBTopicViewController::numberOfRows(kit::TableView&, int) { return static_cast<int>(rows().size()); }

std::shared_ptr<kit::TableViewCell> TCWBTopicViewController::cellForRow(kit::TableView& table, kit::IndexPath path) {
  auto cell = table.dequeueReusableCell("cellid");
  if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "cellid");
  // Set on every call, since a reused cell still carries the text of its former row.
  cell->textLabel().setText(tag(rows()[static_cast<std::size_t>(path.row)]));
  return cell;
}

void TCWBTopicViewController::didSelectRow(kit::TableView&, kit::IndexPath path) {
  const std::string chosen = tag(rows()[static_cast<std::size_t>(path.row)]);
  // If the composer is gone, the insertion is skipped and the picker still closes.
  if (TCWBRebroadcastMsgViewController* composer = rebroadcastviewController_.get())
    composer->insertTextAtCurrentIndex(chosen);
  close();
}

void TCWBTopicViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
  bSearching_ = !text.empty();
  arrSearchedTopic_.clear();
  if (bSearching_) {
    // The typed text comes first, then each topic containing it: "mu" with topics "music" and
    // "movie" gives "mu", "music". The match is case-sensitive, and clearing the box brings back
    // the full list.
    arrSearchedTopic_.push_back(text);
    for (const std::string& topic : arrTopic_)
      if (topic.find(text) != std::string::npos) arrSearchedTopic_.push_back(topic);
  }
  table_->reloadData();
}

void TCWBTopicViewController::searchBarCancelButtonClicked(kit::SearchBar&) {
  searchBar_->textField().resignFirstResponder();
  close();
}

void TCWBTopicViewController::close() {
  // Inside a navigation controller, that container is what gets dismissed, otherwise this
  // controller. The cast gives both branches one type. Without a presenter nothing happens.
  kit::ViewController* shown =
      navigationController() ? static_cast<kit::ViewController*>(navigationController()) : this;
  if (shown->presentingViewController()) shown->dismissViewController(true);
}
