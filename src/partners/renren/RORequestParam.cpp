/*
 * Turns typed parameter objects into the map a request sends, and the parsed answer back into an
 * ROResponse. On the way out, requestParamToDictionary writes the common keys and then lets the
 * subclass add its own through addParamToDictionary; the password grant replaces that whole step.
 * On the way back, the typed REST calls hand the result to convert with one handler for arrays and
 * one for objects. An answer of an unexpected shape ends as a response with neither root object
 * nor error, so a reader has to allow for that third outcome.
 */
#include "partners/renren/RORequestParam.h"

#include "model/StringHelper.h"

std::optional<std::string> roParamText(const ROParams& params, const std::string& key) {
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  const auto* text = std::get_if<std::string>(&it->second);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

namespace {

// An empty string counts as not set: the key is left out altogether instead of being sent with an
// empty value.
void addWhenSet(ROParams& params, const char* key, const std::string& value) {
  if (!value.empty()) params[key] = value;
}

// A REST error object: "error_code" at the top, or only an "error_response" object (which the
// service also sends; taken as an answer, it would pass for a result).
bool isRestError(const kit::Dictionary& d) {
  // Only the presence of the key counts, not its value. "error_response" below must in addition
  // hold an object, so a plain string there does not make the answer an error.
  if (d.contains("error_code")) return true;
  auto it = d.find("error_response");
  return it != d.end() && it->second.asDictionary();
}

// Makes one item per element, so Item must derive from ROResponseItem. An element that is no
// object still gets an item, built from an empty dictionary, which keeps item n matched to element
// n of the answer.
template <class Item>
ROResponseItems itemsOf(const kit::Array& array) {
  ROResponseItems items;
  items.reserve(array.size());
  for (const kit::Value& element : array) {
    const kit::Dictionary* object = element.asDictionary();
    items.push_back(std::make_shared<Item>(object ? *object : kit::Dictionary{}));
  }
  return items;
}

// A response with neither root object nor error: monostate makes hasRootObject() false.
std::shared_ptr<ROResponse> empty() { return ROResponse::responseWithRootObject(std::monostate{}); }

// The table shared by the typed calls: an array becomes `onArray`, a REST error an error, an
// object `onObject` (or no root object).
template <class OnArray, class OnObject>
std::shared_ptr<ROResponse> convert(const std::optional<kit::Value>& result, OnArray onArray, OnObject onObject) {
  if (result && result->asArray()) return onArray(*result->asArray());
  if (result && result->asDictionary()) {
    const kit::Dictionary& d = *result->asDictionary();
    // Errors have to be sorted out before onObject runs, since the item classes accept any object
    // and would turn an error into an item with blank fields.
    if (isRestError(d)) return ROResponse::responseWithError(ROError::errorWithRestInfo(d));
    return onObject(d);
  }
  // Reached when the body did not parse, and for a bare text or number.
  return empty();
}

// Handlers for the shape a call does not expect: an array where one object should come, or an
// object that is no error where a list should come.
auto noRootForArray = [](const kit::Array&) { return empty(); };
auto noRootForObject = [](const kit::Dictionary&) { return empty(); };

}  // namespace

ROParams RORequestParam::requestParamToDictionary() const {
  ROParams params;
  const std::pair<const char*, const std::optional<std::string>*> general[] = {
      {"format", &format},          {"v", &apiVersion},   {"method", &method}, {"api_key", &apiKey},
      {"session_key", &sessionKey}, {"call_id", &callID}, {"xn_ss", &xn_ss}};
  for (const auto& [key, value] : general) {
    // Stops at the first unset field instead of skipping it. Without a session key the map holds
    // format, v, method and api_key, but neither call_id nor xn_ss, although xn_ss has a default.
    // The test is for an unset optional, so a field set to "" is still sent.
    if (!*value) break;
    params[key] = **value;
  }
  if (sig && !sig->empty()) params["sig"] = *sig;
  // Runs last, so a subclass that writes one of the common names replaces the value set above.
  addParamToDictionary(params);
  return params;
}

void RORequestParam::addParamToDictionary(ROParams&) const {}

// The default conversion knows only the "error" key as a failure and reads it as an OAuth error;
// any other parsed value, arrays included, becomes the root object unchanged.
std::shared_ptr<ROResponse> RORequestParam::requestResultToResponse(const std::optional<kit::Value>& result) const {
  if (!result) return empty();
  if (const kit::Dictionary* d = result->asDictionary(); d && d->contains("error"))
    return ROResponse::responseWithError(ROError::errorWithOAuthResult(*d));
  return ROResponse::responseWithRootObject(*result);
}

void ROAlbumsInfoRequestParam::addParamToDictionary(ROParams& params) const {
  // The number is used only for the test and the text itself is sent: "2" goes out as "2", while
  // "0" or "-1" leaves the key out.
  if (longLongValue(page) >= 1) params["page"] = page;
  if (longLongValue(count) >= 1) params["count"] = count;
  addWhenSet(params, "aids", albumIDs);
  addWhenSet(params, "uid", userID);
}

std::shared_ptr<ROResponse> ROAlbumsInfoRequestParam::requestResultToResponse(
    const std::optional<kit::Value>& result) const {
  return convert(
      result, [](const kit::Array& a) { return ROResponse::responseWithRootObject(itemsOf<ROAlbumResponseltem>(a)); },
      noRootForObject);
}

void ROCreateAlbumRequestParam::addParamToDictionary(ROParams& params) const {
  addWhenSet(params, "name", name);
  addWhenSet(params, "location", location);
  addWhenSet(params, "description", description);
  addWhenSet(params, "visible", visible);
  addWhenSet(params, "password", password);
}

std::shared_ptr<ROResponse> ROCreateAlbumRequestParam::requestResultToResponse(
    const std::optional<kit::Value>& result) const {
  return convert(result, noRootForArray, [](const kit::Dictionary& d) {
    return ROResponse::responseWithRootObject(std::make_shared<ROCreateAlbumResponseItem>(d));
  });
}

// Unlike the album call, page and count are tested only for being empty, so "0" would be sent.
void ROGetFriendsInfoRequestParam::addParamToDictionary(ROParams& params) const {
  addWhenSet(params, "count", count);
  addWhenSet(params, "page", page);
  addWhenSet(params, "fields", fields);
}

std::shared_ptr<ROResponse> ROGetFriendsInfoRequestParam::requestResultToResponse(
    const std::optional<kit::Value>& result) const {
  return convert(
      result, [](const kit::Array& a) { return ROResponse::responseWithRootObject(itemsOf<ROFriendResponseItem>(a)); },
      noRootForObject);
}

void ROGetFriendsRequestParam::addParamToDictionary(ROParams& params) const {
  addWhenSet(params, "count", count);
  addWhenSet(params, "page", page);
}

std::shared_ptr<ROResponse> ROGetFriendsRequestParam::requestResultToResponse(
    const std::optional<kit::Value>& result) const {
  // The array stays a parsed value here, so readers get it through value(); items() returns null
  // for this call.
  return convert(
      result, [](const kit::Array& a) { return ROResponse::responseWithRootObject(kit::Value(a)); }, noRootForObject);
}

// Replaces the base method without calling it, so no signature is added and addParamToDictionary
// is not used.
ROParams ROPasswordFlowRequestParam::requestParamToDictionary() const {
  ROParams params;
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {{"username", &userName},
                                                                              {"password", &passWord},
                                                                              {"grant_type", &grantType},
                                                                              {"client_id", &apiKey},
                                                                              {"client_secret", &secretKey}};
  for (const auto& [key, value] : fields) {
    // As in the base class, the first unset field ends the list: with no passWord only "username"
    // is written, and grant_type is missing despite its default. The scope below is added
    // independently of this.
    if (!*value) break;
    params[key] = **value;
  }
  if (scope && !scope->empty()) params["scope"] = *scope;
  return params;
}

std::shared_ptr<ROResponse> ROPasswordFlowRequestParam::requestResultToResponse(
    const std::optional<kit::Value>& result) const {
  // Stricter than the base conversion: an array or a bare value gives an empty response, not a
  // root object.
  if (!result || !result->asDictionary()) return empty();
  const kit::Dictionary& d = *result->asDictionary();
  if (d.contains("error")) return ROResponse::responseWithError(ROError::errorWithOAuthResult(d));
  return ROResponse::responseWithRootObject(*result);
}

void ROPublishPhotoRequestParam::addParamToDictionary(ROParams& params) const {
  // The key is written only for a real image, because RORequest::isKindOfUIImage looks just for
  // the presence of "upload".
  if (imageFile) params["upload"] = imageFile;
  addWhenSet(params, "caption", caption);
  addWhenSet(params, "aid", albumID);
  addWhenSet(params, "place_id", placeID);
}

std::shared_ptr<ROResponse> ROPublishPhotoRequestParam::requestResultToResponse(
    const std::optional<kit::Value>& result) const {
  return convert(result, noRootForArray, [](const kit::Dictionary& d) {
    return ROResponse::responseWithRootObject(std::make_shared<ROPublishPhotoResponseItem>(d));
  });
}

void ROUserInfoRequestParam::addParamToDictionary(ROParams& params) const {
  addWhenSet(params, "fields", fields);
  addWhenSet(params, "uids", userIDs);
}

std::shared_ptr<ROResponse> ROUserInfoRequestParam::requestResultToResponse(
    const std::optional<kit::Value>& result) const {
  return convert(
      result, [](const kit::Array& a) { return ROResponse::responseWithRootObject(itemsOf<ROUserResponseItem>(a)); },
      noRootForObject);
}
