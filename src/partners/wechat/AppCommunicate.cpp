/*
 * Moves message records between apps over two named pasteboards: one holds a binary property list
 * keyed by app id, the other the raw file bytes. Sending merges the record into the list already
 * there and then overwrites the file board; receiving takes the record first and fetches the file
 * only if there was one. Reads empty what they read, so a caller must keep the result.
 */
#include "partners/wechat/AppCommunicate.h"

#include "partners/wechat/BinaryPropertyList.h"

namespace AppCommunicate {
namespace {

std::shared_ptr<kit::Pasteboard> board(const std::string& name) {
  auto pasteboard = kit::Pasteboard::withName(name, true);
  return pasteboard ? *pasteboard : nullptr;
}

}  // namespace

std::string getDataPasteboardName() { return "wechat_data"; }
std::string getFilePasteboardName() { return "wechat_file"; }
std::shared_ptr<kit::Pasteboard> getDataPasteboard() { return board(getDataPasteboardName()); }
std::shared_ptr<kit::Pasteboard> getFilePasteboard() { return board(getFilePasteboardName()); }

std::optional<kit::Dictionary> propertyListForAllApp() {
  auto pasteboard = getDataPasteboard();
  if (!pasteboard) return std::nullopt;
  auto data = pasteboard->dataForType(kContentType);
  if (!data || data->empty()) return std::nullopt;
  auto list = wechat::plist::read(*data);
  if (!list) return std::nullopt;  // not a property list: left alone
  (void)pasteboard->setData(kContentType, std::string());
  // The board is already emptied here, so a list whose top is an array, say, is consumed and still
  // gives nothing.
  if (!list->asDictionary()) return std::nullopt;
  return *list->asDictionary();
}

bool setPropertyList(const kit::Dictionary& record, const std::string& appId) {
  if (appId.empty()) return false;
  auto pasteboard = getDataPasteboard();
  if (!pasteboard) return false;
  // The read empties the board, so the other apps' records live only in `all` until the write
  // below puts them back. An empty or unreadable board starts a new list.
  kit::Dictionary all = propertyListForAllApp().value_or(kit::Dictionary{});
  all[appId] = record;
  auto bytes = wechat::plist::write(all);
  return bytes && pasteboard->setData(kContentType, std::move(*bytes)).has_value();
}

std::optional<kit::Dictionary> propertyListForAppID(const std::string& appId) {
  auto all = propertyListForAllApp();
  if (!all) return std::nullopt;
  auto entry = all->find(appId);
  if (entry == all->end() || !entry->second.asDictionary()) return std::nullopt;
  return *entry->second.asDictionary();
}

bool setAppCommunicateData(const AppCommunicateData& data, const std::string& appId) {
  if (appId.empty() || !data.propertList()) return false;
  // The record goes first: if it is refused, the file board keeps its old content.
  if (!setPropertyList(*data.propertList(), appId)) return false;
  return setFileData(data.fileData(), appId);
}

std::optional<AppCommunicateData> appCommunicateDataForAppID(const std::string& appId) {
  auto record = propertyListForAppID(appId);
  if (!record) return std::nullopt;
  AppCommunicateData data(*record);
  // A file board that gives no data leaves the file data empty instead of failing the whole
  // message.
  data.setFileData(fileDataForAppID(appId).value_or(std::string()));
  return data;
}

bool setFileData(const std::string& data, const std::string&) {
  auto pasteboard = getFilePasteboard();
  return pasteboard && pasteboard->setData(kContentType, data).has_value();
}

std::optional<std::string> fileDataForAppID(const std::string&) {
  auto pasteboard = getFilePasteboard();
  if (!pasteboard) return std::nullopt;
  auto data = pasteboard->dataForType(kContentType);
  (void)pasteboard->setData(kContentType, std::string());
  return data;
}

}  // namespace AppCommunicate
