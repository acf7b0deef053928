/*
 * Turns request and response objects into a flat dictionary of fields, and back. ReqToData and
 * RespToData pick a command code, have initCommonField start the dictionary, then let a Make
 * method check limits and add its fields; the readers check the command code before they use the
 * fields. Flags, result and account must be set before the dictionary is started, because
 * initCommonField copies them in. File bytes stay outside it in fileData_, so on reading they must
 * be supplied before a media message is rebuilt. A failed Make method may leave a partly filled
 * dictionary, so callers have to heed its result.
 */
#include "partners/wechat/AppCommunicateData.h"

#include "kit/Image.h"
#include "model/StringHelper.h"

namespace {

// A media object's fields as the records carry them.
struct MediaFields {
  // The initialisers in this file fill these fields by position, so their order must not change
  // without changing fieldsOf, mediaMessage and mediaInternalMessage as well.
  std::uint32_t kind = 0;
  std::string mediaUrl, mediaLowBandUrl, mediaDataUrl, mediaLowBandDataUrl, extInfo, fileData;
};

// These numbers travel in the record as decimal text under "objectType": an image is sent as "2".
// Both directions use them, so renumbering would break the exchange with the other side.
enum MediaKind : std::uint32_t { kImage = 2, kMusic = 3, kVideo = 4, kWebpage = 5, kAppExtend = 7, kEmoticon = 8 };

// Flattens by dynamic type. A null object fails each cast and gives nullopt, as does a type not
// listed, so callers need no null check.
std::optional<MediaFields> fieldsOf(const WXMediaObject* object) {
  if (auto* o = dynamic_cast<const WXImageObject*>(object))
    return MediaFields{kImage, o->imageUrl, {}, {}, {}, {}, o->imageData};
  if (auto* o = dynamic_cast<const WXMusicObject*>(object))
    return MediaFields{kMusic, o->musicUrl, o->musicLowBandUrl, o->musicDataUrl, o->musicLowBandDataUrl, {}, {}};
  if (auto* o = dynamic_cast<const WXVideoObject*>(object))
    return MediaFields{kVideo, o->videoUrl, o->videoLowBandUrl, {}, {}, {}, {}};
  if (auto* o = dynamic_cast<const WXWebpageObject*>(object))
    return MediaFields{kWebpage, o->webpageUrl, {}, {}, {}, {}, {}};
  if (auto* o = dynamic_cast<const WXAppExtendObject*>(object))
    return MediaFields{kAppExtend, o->url, {}, {}, {}, o->extInfo, o->fileData};
  if (auto* o = dynamic_cast<const WXEmoticonObject*>(object))
    return MediaFields{kEmoticon, {}, {}, {}, {}, {}, o->emoticonData};
  return std::nullopt;
}

// The inverse of fieldsOf, copying just the fields that the kind uses. A kind outside the enum,
// such as 6, gives null.
std::shared_ptr<WXMediaObject> objectFrom(const MediaFields& f) {
  switch (f.kind) {
    case kImage: {
      auto o = WXImageObject::object();
      o->imageUrl = f.mediaUrl;
      o->imageData = f.fileData;
      return o;
    }
    case kMusic: {
      auto o = WXMusicObject::object();
      o->musicUrl = f.mediaUrl;
      o->musicLowBandUrl = f.mediaLowBandUrl;
      o->musicDataUrl = f.mediaDataUrl;
      o->musicLowBandDataUrl = f.mediaLowBandDataUrl;
      return o;
    }
    case kVideo: {
      auto o = WXVideoObject::object();
      o->videoUrl = f.mediaUrl;
      o->videoLowBandUrl = f.mediaLowBandUrl;
      return o;
    }
    case kWebpage: {
      auto o = WXWebpageObject::object();
      o->webpageUrl = f.mediaUrl;
      return o;
    }
    case kAppExtend: {
      auto o = WXAppExtendObject::object();
      o->url = f.mediaUrl;
      o->extInfo = f.extInfo;
      o->fileData = f.fileData;
      return o;
    }
    case kEmoticon: {
      auto o = WXEmoticonObject::object();
      o->emoticonData = f.fileData;
      return o;
    }
    default:
      return nullptr;
  }
}

bool urlsFit(const MediaFields& f) {
  for (const std::string* url : {&f.mediaUrl, &f.mediaLowBandUrl, &f.mediaDataUrl, &f.mediaLowBandDataUrl})
    if (wxTextLength(*url) > wxlimits::kUrl) return false;
  return true;
}

}  // namespace

// Counts UTF-16 units without converting: continuation bytes add nothing, a lead byte adds one,
// and the lead of a four-byte sequence adds two. An "a", a two-byte letter and a four-byte emoji
// are 7 bytes and count 1 + 1 + 2 = 4.
std::size_t wxTextLength(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // one per code point
    if ((c & 0xF8) == 0xF0) ++units;  // a second for those beyond the basic plane
  }
  return units;
}

AppCommunicateData::AppCommunicateData(const kit::Dictionary& propertyList) : result_(0) {
  auto command = propertyList.find("command");
  if (command == propertyList.end() || !command->second.asString()) return;
  command_ = static_cast<std::uint32_t>(longLongValue(*command->second.asString()));
  // Must come before the text() calls below, which read from dictionary_ and give an empty string
  // without it.
  dictionary_ = propertyList;
  if (auto account = propertyList.find("account"); account != propertyList.end() && account->second.asString())
    conversationAccount_ = *account->second.asString();
  auto returnFromApp = propertyList.find("returnFromApp");
  // A missing key counts as true, and so does "1"; other text such as "0", or a value that is no
  // text, gives false.
  returnFromApp_ = !(returnFromApp != propertyList.end() &&
                     !(returnFromApp->second.asString() && *returnFromApp->second.asString() == "1"));
  result_ = longValue(text("result"));
  scene_ = longValue(text("scene"));
}

// A missing key, a missing dictionary or a value of another type all read as empty, which matches
// put() leaving empty fields out. Bytes are accepted as well as strings, so "thumbData" can be
// read the same way.
std::string AppCommunicateData::text(const char* key) const {
  if (!dictionary_) return {};
  auto it = dictionary_->find(key);
  if (it == dictionary_->end()) return {};
  if (const auto* s = it->second.asString()) return *s;
  if (const auto* b = it->second.asBytes()) return b->data;
  return {};
}

// Needs a dictionary, so initCommonField has to run first. Empty values are left out; an absent
// key reads back as empty.
void AppCommunicateData::put(const char* key, const std::string& value) {
  if (!value.empty()) (*dictionary_)[key] = value;
}

// Replaces the whole dictionary, so fields of an earlier message do not carry over into the next.
// The setters change only members: one called after this has no effect on the record. fileData_ is
// kept.
void AppCommunicateData::initCommonField(std::uint32_t command) {
  command_ = command;
  dictionary_ = kit::Dictionary{{"command", std::to_string(command)},
                                {"returnFromApp", returnFromApp_ ? "1" : "0"},
                                {"result", std::to_string(result_)},
                                {"sdkver", "1.2"}};
  if (conversationAccount_) (*dictionary_)["account"] = *conversationAccount_;
}

bool AppCommunicateData::MakeCommand(std::uint32_t command) {
  initCommonField(command);
  return true;
}

// The checks come before the first write, so a refused object adds no keys. Needs initCommonField
// first.
bool AppCommunicateData::MakeLinkObject(const std::shared_ptr<WXMediaObject>& object) {
  const auto fields = fieldsOf(object.get());
  if (!fields) return false;
  // An object needs at least one of main link, file bytes or extra text; a low-band link alone is
  // refused.
  if (fields->mediaUrl.empty() && fields->fileData.empty() && fields->extInfo.empty()) return false;
  if (wxTextLength(fields->extInfo) > wxlimits::kExtInfo || !urlsFit(*fields) ||
      fields->fileData.size() > wxlimits::kFileBytes)
    return false;
  (*dictionary_)["objectType"] = std::to_string(fields->kind);
  put("mediaUrl", fields->mediaUrl);
  put("mediaLowBandUrl", fields->mediaLowBandUrl);
  put("mediaDataUrl", fields->mediaDataUrl);
  put("mediaLowBandDataUrl", fields->mediaLowBandDataUrl);
  put("extInfo", fields->extInfo);
  fileData_ = fields->fileData;
  return true;
}

bool AppCommunicateData::MakeMediaMessage(const std::shared_ptr<WXMediaMessage>& message) {
  if (!message) return false;
  if (wxTextLength(message->title) > wxlimits::kTitle || wxTextLength(message->description) > wxlimits::kDescription)
    return false;
  // A thumbnail is optional, but one that is present must be at most 32768 bytes and decode as an
  // image.
  if (!message->thumbData.empty() &&
      (message->thumbData.size() > wxlimits::kThumbBytes || !kit::Image::decode(message->thumbData)))
    return false;
  put("title", message->title);
  put("description", message->description);
  // Wrapped as bytes, because the property list writer would take a plain string for text and
  // replace bytes that are not valid UTF-8.
  if (!message->thumbData.empty()) (*dictionary_)["thumbData"] = kit::Bytes{message->thumbData};
  return MakeLinkObject(message->mediaObject);
}

std::shared_ptr<WXMediaMessage> AppCommunicateData::mediaMessage() const {
  if (command_ != kWXCommandMediaMessage || !dictionary_ || !dictionary_->contains("objectType")) return nullptr;
  MediaFields fields{static_cast<std::uint32_t>(longLongValue(text("objectType"))),
                     text("mediaUrl"),
                     text("mediaLowBandUrl"),
                     text("mediaDataUrl"),
                     text("mediaLowBandDataUrl"),
                     text("extInfo"),
                     fileData_};
  auto object = objectFrom(fields);
  if (!object) return nullptr;
  auto message = WXMediaMessage::message();
  message->title = text("title");
  message->description = text("description");
  message->thumbData = text("thumbData");
  message->mediaObject = std::move(object);
  return message;
}

// Unlike MakeMediaMessage, this starts the dictionary itself and takes the kind as a number
// instead of deriving it from an object.
bool AppCommunicateData::MakeMediaInternalMessage(const std::shared_ptr<WXMediaInternalMessage>& message) {
  if (!message) return false;
  initCommonField(kWXCommandMediaMessage);
  put("title", message->title);
  put("description", message->description);
  if (!message->thumbData.empty()) (*dictionary_)["thumbData"] = kit::Bytes{message->thumbData};
  (*dictionary_)["objectType"] = std::to_string(message->objectType);
  put("mediaUrl", message->mediaUrl);
  put("mediaLowBandUrl", message->mediaLowBandUrl);
  put("mediaDataUrl", message->mediaDataUrl);
  put("mediaLowBandDataUrl", message->mediaLowBandDataUrl);
  put("extInfo", message->extInfo);
  put("fileExt", message->fileExt);
  fileData_ = message->fileData;
  return true;
}

std::shared_ptr<WXMediaInternalMessage> AppCommunicateData::mediaInternalMessage() const {
  if (command_ != kWXCommandMediaMessage || !dictionary_ || !dictionary_->contains("objectType")) return nullptr;
  auto m = WXMediaInternalMessage::message();
  m->title = text("title");
  m->description = text("description");
  m->thumbData = text("thumbData");
  m->objectType = static_cast<std::uint32_t>(longLongValue(text("objectType")));
  m->extInfo = text("extInfo");
  m->fileData = fileData_;
  m->mediaUrl = text("mediaUrl");
  m->mediaLowBandUrl = text("mediaLowBandUrl");
  m->mediaDataUrl = text("mediaDataUrl");
  m->mediaLowBandDataUrl = text("mediaLowBandDataUrl");
  m->fileExt = text("fileExt");
  // The rule MakeLinkObject applies when writing: without link, file or extra text there is no
  // content to return.
  if (m->mediaUrl.empty() && m->fileData.empty() && m->extInfo.empty()) return nullptr;
  const MediaFields urls{0, m->mediaUrl, m->mediaLowBandUrl, m->mediaDataUrl, m->mediaLowBandDataUrl, {}, {}};
  if (wxTextLength(m->title) > wxlimits::kTitle || wxTextLength(m->description) > wxlimits::kDescription ||
      m->thumbData.size() > wxlimits::kThumbBytes || !urlsFit(urls) || wxTextLength(m->extInfo) > wxlimits::kExtInfo ||
      m->fileData.size() > wxlimits::kFileBytes)
    return nullptr;
  return m;
}

// The text travels under "title", the key media messages use for their title; the command code
// tells the two apart. Empty text is refused here, while textMessage() returns an empty string for
// a missing title.
bool AppCommunicateData::MakeTextMessage(const std::string& text) {
  const std::size_t length = wxTextLength(text);
  if (length == 0 || length > wxlimits::kText) return false;
  (*dictionary_)["title"] = text;
  return true;
}

std::optional<std::string> AppCommunicateData::textMessage() const {
  if (command_ != kWXCommandTextMessage || !dictionary_) return std::nullopt;
  std::string title = text("title");
  if (wxTextLength(title) > wxlimits::kText) return std::nullopt;
  return title;
}

bool AppCommunicateData::MakeAuthRequest(const WXAuthInternal& request) {
  if (request.scope.empty() || wxTextLength(request.scope) > wxlimits::kScope ||
      wxTextLength(request.state) > wxlimits::kState)
    return false;
  (*dictionary_)["scope"] = request.scope;
  put("state", request.state);
  return true;
}

std::optional<WXAuthInternal> AppCommunicateData::authRequest() const {
  if (command_ != kWXCommandAuthRequest || !dictionary_) return std::nullopt;
  WXAuthInternal request{text("scope"), text("state")};
  if (request.scope.empty() || wxTextLength(request.scope) > wxlimits::kScope ||
      wxTextLength(request.state) > wxlimits::kState)
    return std::nullopt;
  return request;
}

bool AppCommunicateData::MakeAuthResp(const SendAuthResp& response) {
  if (wxTextLength(response.state) > wxlimits::kState) return false;
  put("state", response.state);
  return true;
}

std::shared_ptr<SendAuthResp> AppCommunicateData::authResp() const {
  if (command_ != kWXCommandAuthRequest || !dictionary_) return nullptr;
  auto response = std::make_shared<SendAuthResp>();
  response->state = text("state");
  if (wxTextLength(response->state) > wxlimits::kState) return nullptr;
  return response;
}

// A media message is taken as a request just when it carries an app-extend object; an image or a
// web page gives null.
std::shared_ptr<BaseReq> AppCommunicateData::DataToReq() const {
  if (command_ == kWXCommandGetMessageReq) return std::make_shared<GetMessageFromWXReq>();
  if (command_ != kWXCommandMediaMessage) return nullptr;
  auto message = mediaMessage();
  if (!message || !dynamic_cast<WXAppExtendObject*>(message->mediaObject.get())) return nullptr;
  auto request = std::make_shared<ShowMessageFromWXReq>();
  request->message = std::move(message);
  return request;
}

// Both send-message codes, 2010 and 2020, give the same type, though RespToData writes only 2020.
// The error code is the result the record carried. A command that is none of these gives null.
std::shared_ptr<BaseResp> AppCommunicateData::DataToResp() const {
  std::shared_ptr<BaseResp> response;
  if (command_ == kWXCommandAuthResp)
    response = std::make_shared<SendAuthResp>();
  else if (command_ == kWXCommandSendMessageRespOld || command_ == kWXCommandSendMessageResp)
    response = std::make_shared<SendMessageToWXResp>();
  if (response) response->errCode = result_;
  return response;
}

bool AppCommunicateData::ReqToData(const BaseReq& request) {
  if (auto* send = dynamic_cast<const SendMessageToWXReq*>(&request)) {
    initCommonField(send->bText ? kWXCommandTextMessage : kWXCommandMediaMessage);
    const bool made = send->bText ? MakeTextMessage(send->text) : MakeMediaMessage(send->message);
    // initCommonField does not write the scene, so it is added here once the dictionary exists,
    // even when the message was refused; `made` still reports the refusal.
    scene_ = send->scene;
    (*dictionary_)["scene"] = std::to_string(send->scene);
    return made;
  }
  if (auto* auth = dynamic_cast<const SendAuthReq*>(&request)) {
    initCommonField(kWXCommandAuthRequest);
    return MakeAuthRequest({auth->scope, auth->state});
  }
  if (dynamic_cast<const GetMessageFromWXReq*>(&request)) return MakeCommand(kWXCommandGetMessageReq);
  return false;
}

// A reply that carries a message gets the message codes 1010 or 1020, as a send request does, but
// no scene.
bool AppCommunicateData::RespToData(const BaseResp& response) {
  if (auto* get = dynamic_cast<const GetMessageFromWXResp*>(&response)) {
    initCommonField(get->bText ? kWXCommandTextMessage : kWXCommandMediaMessage);
    return get->bText ? MakeTextMessage(get->text) : MakeMediaMessage(get->message);
  }
  if (dynamic_cast<const ShowMessageFromWXResp*>(&response)) return MakeCommand(kWXCommandShowMessageResp);
  if (dynamic_cast<const SendMessageToWXResp*>(&response)) return MakeCommand(kWXCommandSendMessageResp);
  if (auto* auth = dynamic_cast<const SendAuthResp*>(&response)) {
    initCommonField(kWXCommandAuthResp);
    return MakeAuthResp(*auth);
  }
  return false;
}
