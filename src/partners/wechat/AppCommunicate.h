#pragma once
// The boards the app and WeChat exchange messages on: "wechat_data" holds one record per app id
// (a property list under the type "content"), "wechat_file" the current message's file data.
// Reading "wechat_data" empties it for every app, as WeChat does; writing puts this app's record
// beside the others' and always rewrites "wechat_file" (empty when the record has no file), so a
// stale file never travels with a new message.

#include <optional>
#include <string>

#include "kit/Pasteboard.h"
#include "kit/Value.h"
#include "partners/wechat/AppCommunicateData.h"

namespace AppCommunicate {

inline constexpr const char* kContentType = "content";

std::string getDataPasteboardName();  // "wechat_data"
std::string getFilePasteboardName();  // "wechat_file"
std::shared_ptr<kit::Pasteboard> getDataPasteboard();
std::shared_ptr<kit::Pasteboard> getFilePasteboard();

// Every app's record; the board is emptied when it held a property list.
std::optional<kit::Dictionary> propertyListForAllApp();
bool setPropertyList(const kit::Dictionary& record, const std::string& appId);
std::optional<kit::Dictionary> propertyListForAppID(const std::string& appId);

bool setAppCommunicateData(const AppCommunicateData& data, const std::string& appId);
std::optional<AppCommunicateData> appCommunicateDataForAppID(const std::string& appId);

bool setFileData(const std::string& data, const std::string& appId);
// The file board's bytes, which it then forgets.
std::optional<std::string> fileDataForAppID(const std::string& appId);

}  // namespace AppCommunicate
