/*
 * Shows the cached friends in a sectioned table and hands the chosen one to the composer.
 * setFriend builds two forms of the same lists: arrFriend_, the flat list a search runs over, and
 * arrIndexFriend_, the sections on screen. bSearchFriend_ switches the table callbacks between
 * those sections and arrSearchFriend_, so the flag and the results must agree whenever the table
 * reloads. Avatars are sought in memory, then on disk, and downloads are held back while the table
 * scrolls or a search is on.
 */
#include "partners/tencent-weibo/composer/TCWBFriendViewController.h"

#include <set>

#include "kit/Files.h"
#include "kit/Reachability.h"
#include "kit/Timer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/TableViewCell.h"
#include "kit/Utf8.h"
#include "partners/tencent-weibo/composer/FileStreame.h"
#include "partners/tencent-weibo/composer/PinyinFirstLetter.h"
#include "partners/tencent-weibo/composer/TCWBComposerText.h"
#include "partners/tencent-weibo/composer/TCWBRebroadcastMsgViewController.h"
#include "partners/tencent-weibo/composer/UITableViewFriendCell.h"

namespace {

constexpr double kFriendSearchBarHeight = 44;
constexpr const char* kKeyCell = "keyCell";

std::string textOf(const kit::Dictionary& record, const char* key) {
  auto it = record.find(key);
  const std::string* text = it == record.end() ? nullptr : it->second.asString();
  return text ? *text : std::string();
}

// The code points of UTF-8 text (a broken sequence counts as one character that maps to "#").
std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence. A stray continuation byte (0x80 to 0xBF)
    // counts as length 1 and keeps its raw value, which later maps to "#".
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Keeps the lead's payload bits. For E5 BC A0 the mask is 0xFF >> 4 = 0x0F, leaving 5; the two
    // continuation bytes add six bits each and give U+5F20.
    char32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    int taken = 1;
    // Stops at the first byte that does not continue the sequence, so a cut-off character becomes
    // one U+FFFD and decoding resumes at the byte that broke it. At least one byte is taken each
    // round, so the outer loop ends.
    for (; taken < length && i + taken < text.size() && kit::isContinuation(text[i + taken]); ++taken)
      point = (point << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
    points.push_back(taken == length ? point : U'\uFFFD');
    i += taken;
  }
  return points;
}

// The section a record is filed under: the upper-case first letter of its nickname, else "#".
std::string sectionLetter(const kit::Dictionary& record) {
  const auto points = codePoints(textOf(record, "nick"));
  const char letter = points.empty() ? '#' : tcwb::pinyinFirstLetter(points.front());
  return std::string(1, letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 0x20) : letter);
}

// Drops entries that are not dictionaries, so the code after it can read fields without checking
// the type again.
std::vector<kit::Dictionary> records(const kit::Array& items) {
  std::vector<kit::Dictionary> out;
  for (const kit::Value& item : items)
    if (const kit::Dictionary* record = item.asDictionary()) out.push_back(*record);
  return out;
}

}  // namespace

// Nicknames and typed text both pass through here, which makes them comparable: "Li 张" gives
// "li#z", the space counting as "#".
std::string TCWBFriendViewController::initialsOf(const std::string& nick) {
  std::string initials;
  for (char32_t point : codePoints(nick)) initials.push_back(tcwb::pinyinFirstLetter(point));
  return initials;
}

bool TCWBFriendViewController::isLoadingHead(const std::string& url, const std::vector<std::string>* queue) {
  if (url.empty() || !queue) return true;
  for (const std::string& queued : *queue)
    if (queued == url) return true;
  return false;
}

bool TCWBFriendViewController::setUserName(const std::string& name) {
  if (name.empty()) return false;
  strUserName_ = name;
  return true;
}

bool TCWBFriendViewController::setRebroadcatstMsgViewController(TCWBRebroadcastMsgViewController* composer) {
  if (!composer) return false;
  // The composer is not owned. didSelectRow asks for the pointer at the time of use and skips the
  // insertion when it gets none.
  rebroadcastviewController_ = kit::Guarded<TCWBRebroadcastMsgViewController>(composer, composer->lifeGuard().token());
  return true;
}

// Replaces both lists and all sections but does not reload the table, so a call after the table is
// on screen needs a reloadData of its own.
bool TCWBFriendViewController::setFriend(const kit::Array& mutual, const kit::Array& intimate) {
  arrMutualFriend_ = records(mutual);
  arrIntimateFriend_ = records(intimate);
  // Without mutual friends the intimate list is the search corpus as it stands. Otherwise the
  // mutual friends come first and an intimate friend is added only if the name is new. Records
  // without a name share the empty name, so at most one such intimate friend is added.
  arrFriend_ = arrMutualFriend_.empty() ? arrIntimateFriend_ : arrMutualFriend_;
  if (!arrMutualFriend_.empty()) {
    std::set<std::string> names;
    for (const auto& record : arrFriend_) names.insert(textOf(record, "name"));
    for (const auto& record : arrIntimateFriend_)
      if (names.insert(textOf(record, "name")).second) arrFriend_.push_back(record);
  }
  arrIndexFriend_.clear();
  // Keeps the sections sorted while inserting: the scan stops at the first index not below the
  // letter, and the record joins that section or gets a new one in front of it. With A and Z
  // present, an M goes in before Z. "#" sorts before "A" in ASCII, so it leads the letters.
  for (const auto& record : arrMutualFriend_) {
    const std::string letter = sectionLetter(record);
    auto at = arrIndexFriend_.begin();
    while (at != arrIndexFriend_.end() && at->index < letter) ++at;
    if (at != arrIndexFriend_.end() && at->index == letter)
      at->indexFriend.push_back(record);
    else
      arrIndexFriend_.insert(at, TCWBFriendSection{letter, {record}});
  }
  // Added after the loop, because the loop compares indexes as letters and this title would
  // disturb the order. sectionIndexTitles relies on its being first.
  if (!arrIntimateFriend_.empty())
    arrIndexFriend_.insert(arrIndexFriend_.begin(), TCWBFriendSection{kIntimateSection, arrIntimateFriend_});
  return true;
}

std::vector<std::string> TCWBFriendViewController::sectionIndexTitles() const {
  if (bSearchFriend_) return {};
  std::vector<std::string> titles;
  for (const auto& section : arrIndexFriend_) titles.push_back(section.index);
  // The front title belongs to the intimate section whenever that list is not empty, so it can be
  // swapped for a one-character form by position.
  if (!arrIntimateFriend_.empty() && !titles.empty()) titles.front() = "常";
  return titles;
}

unsigned TCWBFriendViewController::supportedInterfaceOrientations() { return kit::OrientationMask::Portrait; }

void TCWBFriendViewController::viewDidLoad() {
  // The view draws a bar of its own with a back button and title, so the navigation controller's
  // bar would be a second one.
  if (kit::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
  const kit::Rect bounds = view().bounds();
  view().setBackgroundColor(kit::Color::white());
  auto bar = std::make_shared<kit::View>(kit::Rect{0, 0, bounds.width(), kFriendSearchBarHeight});
  bar->setBackgroundColor(kit::Color::rgb(240, 240, 240));
  view().addSubview(bar);
  auto back = std::make_shared<kit::Button>(kit::Rect{7, 7, 55, 30});
  back->setTitle(tcwb::composerText("Back"));
  back->setTitleColor(kit::Color::darkGrey());
  back->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { onButtonBack(); });
  bar->addSubview(back);
  auto title = std::make_shared<kit::Label>(kit::Rect{70, 0, bounds.width() - 140, kFriendSearchBarHeight});
  title->setText(tcwb::composerText("Friends"));
  title->setTextAlignment(kit::TextAlignment::Center);
  title->setBackgroundColor(kit::Color::clear());
  bar->addSubview(title);
  searchBar_ =
      std::make_shared<kit::SearchBar>(kit::Rect{0, kFriendSearchBarHeight, bounds.width(), kFriendSearchBarHeight});
  searchBar_->setPlaceholder("搜索");
  searchBar_->setDelegate(kit::Guarded<kit::SearchBarDelegate>(this, lifeGuard().token()));
  view().addSubview(searchBar_);
  const double tableTop = 2 * kFriendSearchBarHeight;
  table_ = std::make_shared<kit::TableView>(kit::Rect{0, tableTop, bounds.width(), bounds.height() - tableTop});
  view().addSubview(table_);
  table_->setDelegate(kit::Guarded<kit::TableViewDelegate>(this, lifeGuard().token()));
  table_->setDataSource(kit::Guarded<kit::TableViewDataSource>(this, lifeGuard().token()));
  // Covers the table's frame only, leaving the search box above it uncovered. It is added after
  // the table so that it lies on top, and the note view after both.
  dimming_ = std::make_shared<kit::View>(table_->frame());
  dimming_->setBackgroundColor(kit::Color::black());
  dimming_->setAlpha(0.7);
  dimming_->setHidden(true);
  view().addSubview(dimming_);
  noteView_ = std::make_shared<UINoteView>(
      kit::Rect{(bounds.width() - UINoteView::kSide) / 2, 80, UINoteView::kSide, UINoteView::kSide});
  view().addSubview(noteView_);
  // The note waits a second. The lambda uses this, so the call is tied to the controller's life
  // guard.
  if (kit::Reachability::shared().currentStatus() == kit::NotReachable)
    kit::callAfter(lifeGuard(), std::chrono::milliseconds(1000), [this] { showNoteView("网络请求失败,稍候请重试"); });
}

void TCWBFriendViewController::onButtonBack() { close(); }

// Needs noteView_, which viewDidLoad creates, so it must not be called earlier.
void TCWBFriendViewController::showNoteView(const std::string& text) {
  noteView_->setNoteText(text);
  noteView_->showNoteView();
}

// --- Table ----------------------------------------------------------------------------------------

int TCWBFriendViewController::numberOfSections(kit::TableView&) {
  return bSearchFriend_ ? 1 : static_cast<int>(arrIndexFriend_.size());
}

int TCWBFriendViewController::numberOfRows(kit::TableView&, int section) {
  if (bSearchFriend_) return static_cast<int>(arrSearchFriend_.size());
  return static_cast<int>(arrIndexFriend_[static_cast<std::size_t>(section)].indexFriend.size());
}

// Follows the same flag as viewForHeader: search results have neither a header nor room for one.
double TCWBFriendViewController::heightForHeader(kit::TableView&, int) { return bSearchFriend_ ? 0 : 22; }

std::shared_ptr<kit::View> TCWBFriendViewController::viewForHeader(kit::TableView& table, int section) {
  if (bSearchFriend_) return nullptr;
  auto header = std::make_shared<kit::Label>(kit::Rect{0, 0, table.bounds().width(), 22});
  header->setText(" " + arrIndexFriend_[static_cast<std::size_t>(section)].index);
  header->setBackgroundColor(kit::Color::rgb(230, 230, 230));
  header->setFont(kit::Font::boldSystem(14));
  return header;
}

// The path must match the current mode, as the indexes are not checked. The reference points into
// the lists and lasts only until setFriend or a change of the search results alters them.
const kit::Dictionary& TCWBFriendViewController::recordAt(kit::IndexPath path) const {
  if (bSearchFriend_) return arrSearchFriend_[static_cast<std::size_t>(path.row)];
  return arrIndexFriend_[static_cast<std::size_t>(path.section)].indexFriend[static_cast<std::size_t>(path.row)];
}

std::shared_ptr<kit::TableViewCell> TCWBFriendViewController::cellForRow(kit::TableView& table, kit::IndexPath path) {
  // Row 0 of a search is the typed text, stored as a record with only a "nick". It gets a plain
  // cell under its own reuse key, apart from the avatar cells.
  if (bSearchFriend_ && path.row == 0) {
    auto cell = table.dequeueReusableCell(kKeyCell);
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kKeyCell);
    cell->textLabel().setText(textOf(recordAt(path), "nick"));
    return cell;
  }
  return createFriendCell(table, recordAt(path));
}

std::shared_ptr<kit::TableViewCell> TCWBFriendViewController::createFriendCell(kit::TableView& table,
                                                                               const kit::Dictionary& record) {
  auto cell =
      std::dynamic_pointer_cast<UITableViewFriendCell>(table.dequeueReusableCell(UITableViewFriendCell::kIdentifier));
  if (!cell) cell = std::make_shared<UITableViewFriendCell>();
  // A reused cell may still be loading the avatar of its former row, which could otherwise appear
  // beside the new name.
  cell->stopDownloadHead();
  cell->setNick(textOf(record, "nick"));
  // Rows made while the table moves get no download; loadHeadForOnScreen makes up for it when
  // scrolling ends.
  showHead(*cell, record, !table.isDragging() && !table.isDecelerating() && !bSearchFriend_);
  return cell;
}

// The avatar from memory, else from disk, else the placeholder and (when asked) a download.
void TCWBFriendViewController::showHead(UITableViewFriendCell& cell, const kit::Dictionary& record, bool download) {
  const std::string head = textOf(record, "head");
  if (auto known = friendPortrait_.find(head); known != friendPortrait_.end()) {
    cell.imageviewHead().setImage(known->second);
    return;
  }
  const auto path = FileStreame::getHeadPath(strUserName_, head);
  // A file that exists but does not load as an image falls through to the placeholder and, when
  // asked for, a new download. Only images read from disk enter friendPortrait_.
  if (path && kit::files::exists(*path)) {
    if (auto image = kit::Image::load(*path)) {
      friendPortrait_[head] = *image;
      cell.imageviewHead().setImage(*image);
      return;
    }
  }
  cell.imageviewHead().setImage(kit::Image::named("friendPortrait.png").value_or(kit::Image()));
  if (!download || !path) return;
  cell.setHeadPath(*path);
  // The suffix goes into the request only; memory and disk are both keyed by the bare head URL.
  cell.startDownloadHead(head + "/100");
}

void TCWBFriendViewController::loadHeadForOnScreen() {
  if (bSearchFriend_) return;
  for (const kit::IndexPath& path : table_->indexPathsForVisibleRows()) {
    const kit::Dictionary& record = recordAt(path);
    // Rows with an avatar in memory are skipped, and so are cells already downloading, which keeps
    // a second request from starting for the same cell.
    if (friendPortrait_.contains(textOf(record, "head"))) continue;
    if (auto* cell = dynamic_cast<UITableViewFriendCell*>(table_->cellForRow(path)))
      if (!cell->isDownloading()) showHead(*cell, record, true);
  }
}

void TCWBFriendViewController::didSelectRow(kit::TableView&, kit::IndexPath path) {
  const kit::Dictionary& record = recordAt(path);
  // Row 0 of a search inserts the typed text itself, so someone outside the cached lists can be
  // mentioned: "tom" becomes "@tom ". Other rows insert the account's "name", not the nickname
  // shown.
  const std::string chosen = bSearchFriend_ && path.row == 0 ? textOf(record, "nick") : textOf(record, "name");
  if (TCWBRebroadcastMsgViewController* composer = rebroadcastviewController_.get())
    composer->insertTextAtCurrentIndex("@" + chosen + " ");
  close();
}

void TCWBFriendViewController::scrollViewWillBeginDragging(kit::ScrollView&) { endSearchEditing(); }

void TCWBFriendViewController::scrollViewDidEndDragging(kit::ScrollView&, bool willDecelerate) {
  // If the table coasts on, scrollViewDidEndDecelerating does the loading instead.
  if (!willDecelerate) loadHeadForOnScreen();
}

void TCWBFriendViewController::scrollViewDidEndDecelerating(kit::ScrollView&) { loadHeadForOnScreen(); }

// --- Search ---------------------------------------------------------------------------------------

void TCWBFriendViewController::searchBarTextDidBeginEditing(kit::SearchBar&) {
  searchBar_->setShowsCancelButton(true);
  // Dims the table only while there is no search text; returning to the box during a search leaves
  // the results visible.
  dimming_->setHidden(bSearchFriend_);
}

void TCWBFriendViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
  // The mode follows the text alone. The results are rebuilt from the whole corpus on each change,
  // with the typed text always in row 0, so a search never shows an empty table.
  bSearchFriend_ = !text.empty();
  arrSearchFriend_.clear();
  if (bSearchFriend_) {
    dimming_->setHidden(true);
    arrSearchFriend_.push_back(kit::Dictionary{{"nick", text}});
    // Reducing the typed text to initials lets "z" and "张" find the same friends. The key may
    // match anywhere: 张三 gives "zs", so "s" finds it as well. Records without a nickname are left
    // out.
    const std::string key = initialsOf(text);
    for (const auto& record : arrFriend_) {
      const std::string nick = textOf(record, "nick");
      if (!nick.empty() && initialsOf(nick).find(key) != std::string::npos) arrSearchFriend_.push_back(record);
    }
  } else {
    // The text was emptied but editing goes on, so the sections return under the dimming.
    dimming_->setHidden(false);
  }
  table_->reloadData();
}

void TCWBFriendViewController::searchBarSearchButtonClicked(kit::SearchBar&) {
  // Only puts the keyboard away; bSearchFriend_ and the results stay, so the list can still be
  // chosen from.
  searchBar_->textField().resignFirstResponder();
  dimming_->setHidden(true);
}

void TCWBFriendViewController::searchBarCancelButtonClicked(kit::SearchBar&) {
  // Leaves search mode before anything else; the reload comes last, when the flag and the emptied
  // results agree again.
  bSearchFriend_ = false;
  endSearchEditing();
  searchBar_->setShowsCancelButton(false);
  searchBar_->setText({});
  arrSearchFriend_.clear();
  table_->reloadData();
}

// Ends editing but not the search, so dragging through the results does not lose them.
void TCWBFriendViewController::endSearchEditing() {
  searchBar_->textField().resignFirstResponder();
  dimming_->setHidden(true);
}

void TCWBFriendViewController::close() {
  // Inside a navigation controller that controller is the one to dismiss, otherwise the picker
  // itself. When neither was presented nothing happens.
  kit::ViewController* shown =
      navigationController() ? static_cast<kit::ViewController*>(navigationController()) : this;
  if (shown->presentingViewController()) shown->dismissViewController(true);
}
