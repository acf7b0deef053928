// The mention picker's list: sections, rows, headers, the side index, ticking, and the avatars
// fetched for the rows shown.

#include <algorithm>

#include "kit/Background.h"
#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "kit/Log.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "share/atfriends/CustomFriendCell.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/FriendCacheStore.h"
#include "share/atfriends/WeiboFriendViewCtl.h"

namespace {
constexpr double kSectionHeaderHeight = 30;
constexpr auto kAvatarTimeout = std::chrono::seconds(90);
constexpr int kAvatarDownloadsAtOnce = 4;

// Avatar addresses come from the networks: only web addresses are fetched.
bool isWebAddress(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }
}  // namespace

// Goes from section number to key through allKeys_, and from key to records through
// allFriendData_. Null means that the section is out of range or nothing is loaded for the
// network. The pointer leads into allFriendData_, so don't keep it across a swapIn.
const std::vector<FriendRecord>* WeiboFriendViewCtl::sectionList(int section) const {
  auto keys = allKeys_.find(currentNetwork());
  if (keys == allKeys_.end() || section < 0 || section >= static_cast<int>(keys->second.size())) return nullptr;
  auto data = allFriendData_.find(currentNetwork());
  if (data == allFriendData_.end()) return nullptr;
  auto list = data->second.find(keys->second[static_cast<std::size_t>(section)]);
  return list == data->second.end() ? nullptr : &list->second;
}

// In recent mode there is one flat list and the section is ignored. An index outside the list
// gives a null record, which callers have to check. The record is shared with the list, so
// changing it changes what the list shows.
FriendRecord WeiboFriendViewCtl::recordAt(kit::IndexPath path) const {
  const std::vector<FriendRecord>* list = isRecentMode() ? &recentFriends(currentNetwork()) : sectionList(path.section);
  if (!list || path.row < 0 || path.row >= static_cast<int>(list->size())) return nullptr;
  return (*list)[static_cast<std::size_t>(path.row)];
}

int WeiboFriendViewCtl::numberOfSections(kit::TableView&) {
  if (isRecentMode()) return 1;
  auto keys = allKeys_.find(currentNetwork());
  // Reports one section even when nothing is loaded. numberOfRows then finds no list for section 0
  // and answers 0, so the table is simply empty.
  return std::max<int>(1, keys == allKeys_.end() ? 0 : static_cast<int>(keys->second.size()));
}

int WeiboFriendViewCtl::numberOfRows(kit::TableView&, int section) {
  if (isRecentMode()) return static_cast<int>(recentFriends(currentNetwork()).size());
  const std::vector<FriendRecord>* list = sectionList(section);
  return list ? static_cast<int>(list->size()) : 0;
}

double WeiboFriendViewCtl::heightForRow(kit::TableView&, kit::IndexPath) { return isPad() ? 60 : 50; }

double WeiboFriendViewCtl::heightForHeader(kit::TableView&, int) { return isRecentMode() ? 0 : kSectionHeaderHeight; }

std::shared_ptr<kit::View> WeiboFriendViewCtl::viewForHeader(kit::TableView& table, int section) {
  auto keys = allKeys_.find(currentNetwork());
  // The single section reported for an unloaded network has no key; the plain view returned here
  // keeps at() below from throwing.
  if (isRecentMode() || keys == allKeys_.end() || keys->second.empty()) return std::make_shared<kit::View>();
  const double width = table.frame().width();
  auto header = std::make_shared<kit::View>(kit::Rect{0, 0, width, kSectionHeaderHeight});
  header->setBackgroundColor(kit::Color::rgb(235, 235, 235));
  auto label = std::make_shared<kit::Label>(kit::Rect{16, 0, width - 32, kSectionHeaderHeight});
  label->setBackgroundColor(kit::Color::clear());
  label->setTextColor(kit::Color::rgb(116, 116, 116));
  label->setText(keys->second.at(static_cast<std::size_t>(section)));
  header->addSubview(label);
  return header;
}

// The same keys, in the same order, as the sections, so title n belongs to section n. Sorting or
// filtering them here would break that match.
std::vector<std::string> WeiboFriendViewCtl::sectionIndexTitles(kit::TableView&) {
  if (isRecentMode()) return {};
  auto keys = allKeys_.find(currentNetwork());
  return keys == allKeys_.end() ? std::vector<std::string>{} : keys->second;
}

// Cells are reused, so whatever depends on the row is set on each call, in both directions: a line
// hidden for one row must be shown again for another.
std::shared_ptr<kit::TableViewCell> WeiboFriendViewCtl::cellForRow(kit::TableView& table, kit::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<CustomFriendCell>(table.dequeueReusableCell(CustomFriendCell::kIdentifier));
  if (!cell) cell = std::make_shared<CustomFriendCell>(isPad() ? 60 : 50, isPad() ? 540 : 320, pictures_);
  const FriendRecord record = recordAt(path);
  if (kit::View* line = cell->contentView().viewWithTag(CustomFriendCell::kBottomLineTag)) {
    // With 3 rows, row 2 is the last (2 + 1 == 3) and loses its line, as the next header follows.
    // Recent mode has no headers and keeps it.
    const bool lastOfSection = path.row + 1 == numberOfRows(table, path.section);
    line->setHidden(!isRecentMode() && lastOfSection);
  }
  if (record && !record->has_image) {
    // Asked once per record: the flag stands until the download fails.
    record->has_image = true;
    get_friend_image(record);
  }
  cell->setFriendWrapper(record);
  return cell;
}

void WeiboFriendViewCtl::didSelectRow(kit::TableView& table, kit::IndexPath path) {
  const FriendRecord record = recordAt(path);
  if (!record) return;
  record->is_selected = !record->is_selected;
  if (record->is_selected) {
    // get_allfriends_selected files the record under partner_name, so the name has to be set at
    // the moment of ticking.
    record->partner_name = currentNetwork();
    addObjectToAllSelectFriends(record);
  } else {
    std::erase(allSelectFriends_, record);
  }
  table.reloadData();
}

// ---- avatars ---------------------------------------------------------------------------------

void WeiboFriendViewCtl::get_friend_image(const FriendRecord& record) {
  // On a refused address the flag set by cellForRow stays, so redrawing the row does not bring it
  // back here.
  if (!isWebAddress(record->friend_url) || !atfriends::avatarPath(record->friend_uri)) return;
  if (!networkQueue_) {
    // Made when the first avatar is needed and then reused. One failed download must not stop the
    // others, hence the setting below.
    networkQueue_ = std::make_unique<kit::NetworkQueue>(kAvatarDownloadsAtOnce);
    networkQueue_->setCancelsAllOnFailure(false);
  }
  auto request = kit::HttpRequest::create(record->friend_url);
  request->setCarriesNoSecret(true);  // a friend's avatar: the network names it, it holds no token
  request->setTimeout(kAvatarTimeout);
  // The handlers hold the record by value, which keeps it alive while the download runs even if
  // swapIn replaces the lists meanwhile.
  request->onFinished = [this, record](kit::HttpRequest& r) { getPicFinished(r, record); };
  request->onFailed = [this, record](kit::HttpRequest&) { getPicFailed(record); };
  networkQueue_->add(std::move(request));
  networkQueue_->go(lifeGuard());
}

// Stores a finished avatar, marks the friend's cached row and redraws the list.
void WeiboFriendViewCtl::getPicFinished(kit::HttpRequest& request, const FriendRecord& record) {
  const std::string& data = request.responseData();
  const std::string length = request.responseHeaders().get("Content-Length");
  // The body must be as long as the header says: "5120" with 5120 bytes passes, while a download
  // cut off at 3000 is not stored.
  if (request.responseStatusCode() != 200 || data.empty() || length != std::to_string(data.size())) return;
  auto path = atfriends::avatarPath(record->friend_uri);
  if (!path || !kit::files::writeAtomically(*path, data)) {
    // Clearing the flag lets cellForRow ask again the next time the row is shown.
    record->has_image = false;
    return;
  }
  kit::log(kit::LogLevel::Debug, "ads pic write to:%s", record->friend_uri.c_str());
  // The cells share pictures_, so the path is dropped before the reload below, or they could go on
  // using what was remembered for it.
  pictures_.forget(*path);
  // The row of this record's own network account learns it has its avatar, so it is not fetched again.
  const auto index = std::find(idx_partner_name_.begin(), idx_partner_name_.end(), record->partner_name);
  if (index != idx_partner_name_.end()) {
    // A record of the network at position 1 gets that network's name, "_" and uids_[1]: the form
    // of key that tbl_data_init reads with.
    const std::string key =
        record->partner_name + "_" + uids_.at(static_cast<std::size_t>(index - idx_partner_name_.begin()));
    // Works on copies of key and address and never touches the screen, which may be gone before
    // the write ends.
    kit::runDetached([key, uri = record->friend_uri] { DBOper::update_friends_uri(key, uri); });
  }
  if (friend_tbl_) friend_tbl_->reloadData();
}

void WeiboFriendViewCtl::getPicFailed(const FriendRecord& record) {
  kit::log(kit::LogLevel::Debug, "getPicFailed reget:%s", record->friend_uri.c_str());
  // The next cellForRow for this record starts a new download.
  record->has_image = false;
}

// ---- stored lists ----------------------------------------------------------------------------

std::optional<std::vector<FriendRecord>> WeiboFriendViewCtl::sync_friend_selected_disk(
    const std::vector<FriendRecord>& list, const std::string& network, bool write) {
  // Only the picker's own network names make file names.
  if (std::find(DBOper::networkNames().begin(), DBOper::networkNames().end(), network) == DBOper::networkNames().end())
    return std::nullopt;
  const std::filesystem::path file = kit::Paths::documents() / ("friend_" + network + ".rtf");
  kit::log(kit::LogLevel::Debug, "myfilename:%s", file.filename().c_str());
  // Writing falls through to reading, so the caller gets back what the file holds, as new records
  // rather than the ones passed in. A failed write is logged and does not stop the read.
  if (write) {
    kit::Array records;
    for (const FriendRecord& record : list)
      if (record) records.push_back(record->archived());
    if (auto written = kit::archiveToFile(file, records); !written)
      kit::logText(kit::LogLevel::Error, written.error().message);
  }
  auto read = kit::unarchiveFromFile(file);
  if (!read || !read->asArray()) return std::nullopt;
  // Elements that are not dictionaries are left out, so the result can be shorter than the stored
  // array.
  std::vector<FriendRecord> records;
  for (const kit::Value& fields : *read->asArray())
    if (const kit::Dictionary* d = fields.asDictionary())
      records.push_back(std::make_shared<FriendWrapper>(FriendWrapper::unarchived(*d)));
  return records;
}

// Fills the recent lists from the database. Records are appended, so a second call on filled lists
// would show friends twice. If the query fails, the lists stay as they were.
void WeiboFriendViewCtl::tbl_data_init_select() {
  std::map<std::string, std::vector<FriendWrapper>> found;
  // Indexing the map is enough to create an empty entry for the network.
  for (const std::string& network : idx_partner_name_) found[network];
  if (!DBOper::get_selcet_friends(found)) return;
  for (auto& [network, records] : found)
    for (FriendWrapper& record : records)
      allHadSelectedFriendData_[network].push_back(std::make_shared<FriendWrapper>(std::move(record)));
}

std::optional<std::filesystem::path> WeiboFriendViewCtl::getWeiboImgFolder() {
  kit::logText(kit::LogLevel::Debug, "getWeiboImgFolder start");
  auto folder = atfriends::getWeiboImgFolder();
  kit::logText(kit::LogLevel::Debug, "getWeiboImgFolder end");
  return folder;
}
