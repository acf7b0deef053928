#pragma once
// Parameter objects: one call to the Renren servers, its REST method and arguments, and how its
// answer becomes an ROResponse. The facade fills in the common arguments and the signature; the
// request asks for the dictionary before sending and for the conversion afterwards.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kit/Image.h"
#include "kit/Value.h"
#include "partners/renren/ROResponse.h"

// A value sent to the service: text, or the photo of an upload.
using ROParamValue = std::variant<std::string, std::shared_ptr<const kit::Image>>;
// Parameters by name, in the order they are sent.
using ROParams = std::map<std::string, ROParamValue>;

// The text under `key`, or nothing when absent or not text.
std::optional<std::string> roParamText(const ROParams& params, const std::string& key);

class RORequestParam {
 public:
  RORequestParam() = default;
  virtual ~RORequestParam() = default;

  // "format", "v", "method", "api_key", "session_key", "call_id", "xn_ss" (up to the first that is
  // not set), "sig" when not empty, then the subclass's own arguments.
  virtual ROParams requestParamToDictionary() const;
  virtual void addParamToDictionary(ROParams& params) const;
  // The parsed answer (none when the body was no JSON) as a response.
  virtual std::shared_ptr<ROResponse> requestResultToResponse(const std::optional<kit::Value>& result) const;
  // The password grant is sent unsigned to the token endpoint and ends in a log-in.
  virtual bool isPasswordFlow() const { return false; }

  std::optional<std::string> method;
  std::optional<std::string> format = "JSON";
  std::optional<std::string> apiVersion = "3.0";
  std::optional<std::string> apiKey;
  std::optional<std::string> sessionKey;
  std::optional<std::string> callID;
  std::optional<std::string> sig;
  std::optional<std::string> xn_ss = "1";
};

class ROAlbumsInfoRequestParam : public RORequestParam {
 public:
  ROAlbumsInfoRequestParam() { method = "photos.getAlbums"; }
  void addParamToDictionary(ROParams& params) const override;
  std::shared_ptr<ROResponse> requestResultToResponse(const std::optional<kit::Value>& result) const override;
  std::string page = "1", count = "10", albumIDs, userID;
};

class ROCreateAlbumRequestParam : public RORequestParam {
 public:
  ROCreateAlbumRequestParam() { method = "photos.createAlbum"; }
  void addParamToDictionary(ROParams& params) const override;
  std::shared_ptr<ROResponse> requestResultToResponse(const std::optional<kit::Value>& result) const override;
  std::string name, location, description, visible, password;
};

class ROGetFriendsInfoRequestParam : public RORequestParam {
 public:
  ROGetFriendsInfoRequestParam() { method = "friends.getFriends"; }
  void addParamToDictionary(ROParams& params) const override;
  std::shared_ptr<ROResponse> requestResultToResponse(const std::optional<kit::Value>& result) const override;
  std::string page = "1", count = "10", fields;
};

class ROGetFriendsRequestParam : public RORequestParam {
 public:
  ROGetFriendsRequestParam() { method = "friends.get"; }
  void addParamToDictionary(ROParams& params) const override;
  std::shared_ptr<ROResponse> requestResultToResponse(const std::optional<kit::Value>& result) const override;
  std::string page = "1", count = "10";
};

class ROPasswordFlowRequestParam : public RORequestParam {
 public:
  // "username", "password", "grant_type", "client_id", "client_secret" up to the first missing,
  // then "scope" when set. None of the REST keys.
  ROParams requestParamToDictionary() const override;
  std::shared_ptr<ROResponse> requestResultToResponse(const std::optional<kit::Value>& result) const override;
  bool isPasswordFlow() const override { return true; }
  std::optional<std::string> userName, passWord, grantType = "password", secretKey, scope;
};

class ROPublishPhotoRequestParam : public RORequestParam {
 public:
  ROPublishPhotoRequestParam() { method = "photos.upload"; }
  void addParamToDictionary(ROParams& params) const override;
  std::shared_ptr<ROResponse> requestResultToResponse(const std::optional<kit::Value>& result) const override;
  std::shared_ptr<const kit::Image> imageFile;
  std::string caption, albumID, placeID;
};

class ROUserInfoRequestParam : public RORequestParam {
 public:
  ROUserInfoRequestParam() { method = "users.getInfo"; }
  void addParamToDictionary(ROParams& params) const override;
  std::shared_ptr<ROResponse> requestResultToResponse(const std::optional<kit::Value>& result) const override;
  std::string fields, userIDs;
};
