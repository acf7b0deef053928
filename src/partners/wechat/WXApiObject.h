#pragma once
// The objects callers build and receive when the app talks to WeChat: requests, responses, a media
// message and its media objects. Texts and byte fields are empty when not set; the type fields are
// never set by this module and stay 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/Image.h"
#include "kit/Value.h"

// ---- media ----------------------------------------------------------------------------------------

class WXMediaObject {
 public:
  virtual ~WXMediaObject() = default;
};

class WXImageObject : public WXMediaObject {
 public:
  static std::shared_ptr<WXImageObject> object() { return std::make_shared<WXImageObject>(); }
  std::string imageData;  // bytes
  std::string imageUrl;
};

class WXMusicObject : public WXMediaObject {
 public:
  static std::shared_ptr<WXMusicObject> object() { return std::make_shared<WXMusicObject>(); }
  std::string musicUrl, musicLowBandUrl, musicDataUrl, musicLowBandDataUrl;
};

class WXVideoObject : public WXMediaObject {
 public:
  static std::shared_ptr<WXVideoObject> object() { return std::make_shared<WXVideoObject>(); }
  std::string videoUrl, videoLowBandUrl;
};

class WXWebpageObject : public WXMediaObject {
 public:
  static std::shared_ptr<WXWebpageObject> object() { return std::make_shared<WXWebpageObject>(); }
  std::string webpageUrl;
};

class WXAppExtendObject : public WXMediaObject {
 public:
  static std::shared_ptr<WXAppExtendObject> object() { return std::make_shared<WXAppExtendObject>(); }
  std::string extInfo;
  std::string fileData;  // bytes
  std::string url;
};

class WXEmoticonObject : public WXMediaObject {
 public:
  static std::shared_ptr<WXEmoticonObject> object() { return std::make_shared<WXEmoticonObject>(); }
  std::string emoticonData;  // bytes
};

class WXMediaMessage {
 public:
  static std::shared_ptr<WXMediaMessage> message() { return std::make_shared<WXMediaMessage>(); }
  // Stores the picture as JPEG at quality 0.6 in thumbData; a null picture changes nothing.
  void setThumbImage(const kit::Image& image);

  std::string title;
  std::string description;
  std::string thumbData;  // bytes
  std::shared_ptr<WXMediaObject> mediaObject;
};

// ---- requests and responses ---------------------------------------------------------------------

class BaseReq {
 public:
  virtual ~BaseReq() = default;
  std::int32_t type = 0;
};

class BaseResp {
 public:
  virtual ~BaseResp() = default;
  std::int32_t errCode = 0;
  std::string errStr;
  std::int32_t type = 0;
};

class SendMessageToWXReq : public BaseReq {
 public:
  std::string text;
  std::shared_ptr<WXMediaMessage> message;
  bool bText = false;      // a text-only message
  std::int32_t scene = 0;  // copied into the record unchanged (the app's callers set 1)
};

class SendMessageToWXResp : public BaseResp {};

class SendAuthReq : public BaseReq {
 public:
  std::string scope;
  std::string state;
};

class SendAuthResp : public BaseResp {
 public:
  std::string userName;
  std::string token;
  std::optional<kit::Date> expireDate;
  std::string state;
};

class GetMessageFromWXReq : public BaseReq {};

class GetMessageFromWXResp : public BaseResp {
 public:
  std::string text;
  std::shared_ptr<WXMediaMessage> message;
  bool bText = false;
};

class ShowMessageFromWXReq : public BaseReq {
 public:
  std::shared_ptr<WXMediaMessage> message;
};

class ShowMessageFromWXResp : public BaseResp {};
