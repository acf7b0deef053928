#pragma once
// One message record of the app's exchange with WeChat: the dictionary kept under an app id on
// "wechat_data" (all values text but "thumbData"), the file data that travels apart on
// "wechat_file", and the conversions between a record and the request and response objects.
// Every limit is checked when a record is made or read; a broken one makes the step fail.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/Value.h"
#include "partners/wechat/WXApiObject.h"

// Command codes of a record.
enum WXCommand : std::uint32_t {
  kWXCommandMediaMessage = 1010,
  kWXCommandTextMessage = 1020,
  kWXCommandAuthRequest = 1030,
  kWXCommandShowMessageResp = 1070,
  kWXCommandGetMessageReq = 2000,
  kWXCommandSendMessageRespOld = 2010,
  kWXCommandSendMessageResp = 2020,
  kWXCommandAuthResp = 2030,
};

// Limits, in characters (UTF-16 units) or bytes.
namespace wxlimits {
inline constexpr std::size_t kTitle = 512;
inline constexpr std::size_t kDescription = 1024;
inline constexpr std::size_t kThumbBytes = 32768;
inline constexpr std::size_t kText = 10240;
inline constexpr std::size_t kUrl = 10240;
inline constexpr std::size_t kExtInfo = 2048;
inline constexpr std::size_t kFileBytes = 0xA00000;
inline constexpr std::size_t kScope = 1024;
inline constexpr std::size_t kState = 1024;
}  // namespace wxlimits

// A media message as the records carry it, every field flat.
struct WXMediaInternalMessage {
  static std::shared_ptr<WXMediaInternalMessage> message() { return std::make_shared<WXMediaInternalMessage>(); }
  std::string title, description, thumbData;
  std::uint32_t objectType = 0;
  std::string extInfo, fileData, mediaUrl, mediaLowBandUrl, mediaDataUrl, mediaLowBandDataUrl, fileExt;
};

struct WXAuthInternal {
  std::string scope;
  std::string state;
};

class AppCommunicateData {
 public:
  AppCommunicateData() = default;
  // A record read from the board: "command" is required (else command 0 and no dictionary).
  explicit AppCommunicateData(const kit::Dictionary& propertyList);

  // The record's dictionary, when it has one.
  const std::optional<kit::Dictionary>& propertList() const { return dictionary_; }
  std::uint32_t command() const { return command_; }

  // Starts a fresh dictionary with the fields every record carries.
  void initCommonField(std::uint32_t command);
  bool MakeCommand(std::uint32_t command);

  std::shared_ptr<WXMediaMessage> mediaMessage() const;
  bool MakeLinkObject(const std::shared_ptr<WXMediaObject>& object);
  bool MakeMediaMessage(const std::shared_ptr<WXMediaMessage>& message);
  std::shared_ptr<WXMediaInternalMessage> mediaInternalMessage() const;
  bool MakeMediaInternalMessage(const std::shared_ptr<WXMediaInternalMessage>& message);
  std::optional<std::string> textMessage() const;
  bool MakeTextMessage(const std::string& text);
  std::optional<WXAuthInternal> authRequest() const;
  bool MakeAuthRequest(const WXAuthInternal& request);
  std::shared_ptr<SendAuthResp> authResp() const;
  bool MakeAuthResp(const SendAuthResp& response);

  std::shared_ptr<BaseReq> DataToReq() const;
  std::shared_ptr<BaseResp> DataToResp() const;
  bool ReqToData(const BaseReq& request);
  bool RespToData(const BaseResp& response);

  const std::string& fileData() const { return fileData_; }
  void setFileData(std::string data) { fileData_ = std::move(data); }
  const std::optional<std::string>& conversationAccount() const { return conversationAccount_; }
  void setConversationAccount(std::optional<std::string> account) { conversationAccount_ = std::move(account); }
  bool returnFromApp() const { return returnFromApp_; }
  void setReturnFromApp(bool value) { returnFromApp_ = value; }
  std::int32_t result() const { return result_; }
  void setResult(std::int32_t value) { result_ = value; }
  std::int32_t scene() const { return scene_; }
  void setScene(std::int32_t value) { scene_ = value; }

 private:
  std::string text(const char* key) const;
  void put(const char* key, const std::string& value);

  std::uint32_t command_ = 0;
  std::optional<kit::Dictionary> dictionary_;
  std::string fileData_;
  std::optional<std::string> conversationAccount_;
  bool returnFromApp_ = false;
  std::int32_t result_ = 1;
  std::int32_t scene_ = 0;
};

// Length of UTF-8 text in UTF-16 units, as the limits count.
std::size_t wxTextLength(std::string_view text);
