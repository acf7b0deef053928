/*
 * Reads the fields of Renren answer objects into plain members. The base constructor copies the
 * dictionary first, and each derived constructor then pulls its fields from that copy through
 * text() and unsignedValue(), both of which rest on valueForItemKey(). Missing or oddly typed text
 * fields turn into "" without an error, so an item can always be built, even from an empty object.
 * Later changes to the source dictionary do not reach an item.
 */
#include "partners/renren/ROResponseItem.h"

#include "model/StringHelper.h"
#include "partners/renren/ROError.h"

ROResponseItem::ROResponseItem(const kit::Dictionary& dictionary) : dictionary_(dictionary) {
  // Works only because dictionary_ was filled in the initializer list; text() looks the key up
  // there.
  result_ = text("result");
}

std::optional<kit::Value> ROResponseItem::valueForItemKey(const std::string& key) const {
  if (key.empty()) return std::nullopt;
  auto it = dictionary_.find(key);
  if (it == dictionary_.end()) return std::nullopt;
  const kit::Value& value = it->second;
  // The service may send an id as a number or as text; after this step 42 and "42" both read as
  // "42". Other kinds are returned as they are. The dereference relies on roTextValue giving a
  // text for both number types.
  if (value.type() == kit::Value::Type::Integer || value.type() == kit::Value::Type::Double)
    return kit::Value(*roTextValue(value));
  return value;
}

std::string ROResponseItem::text(const std::string& key) const {
  const auto value = valueForItemKey(key);
  // "" can mean an absent key, a value that is neither text nor number, or a text that really is
  // empty; use valueForItemKey to tell an absent key apart.
  const std::string* string = value ? value->asString() : nullptr;
  return string ? *string : std::string();
}

unsigned ROResponseItem::unsignedValue(const std::string& key) const {
  // Goes through the text form, so 12 and "12" give the same count.
  return static_cast<unsigned>(longLongValue(text(key)));
}

ROAlbumResponseltem::ROAlbumResponseltem(const kit::Dictionary& d) : ROResponseItem(d) {
  albumId = text("aid");
  coverUrl = text("url");
  userId = text("uid");
  name = text("name");
  createTime = text("create_time");
  updateTime = text("update_time");
  description = text("description");
  location = text("location");
  size = unsignedValue("size");
  visibleType = unsignedValue("visible");
  commentCount = unsignedValue("comment_count");
  type = unsignedValue("type");
}

ROCreateAlbumResponseItem::ROCreateAlbumResponseItem(const kit::Dictionary& d) : ROResponseItem(d) {
  albumId = text("aid");
}

ROFriendResponseItem::ROFriendResponseItem(const kit::Dictionary& d) : ROResponseItem(d) {
  userId = text("id");
  name = text("name");
  headUrl = text("headurl");
  tinyUrl = text("tinyurl");
  headLogoUrl = text("headurl_with_logo");
  tinyLogoUrl = text("tinyurl_with_logo");
}

ROPublishPhotoResponseItem::ROPublishPhotoResponseItem(const kit::Dictionary& d) : ROResponseItem(d) {
  photoId = text("pid");
  albumId = text("aid");
  userId = text("uid");
  srcUrl = text("src");
  srcSmallUrl = text("src_small");
  srcBigUrl = text("src_big");
  caption = text("caption");
}

ROUserHometownItem::ROUserHometownItem(const kit::Dictionary& d) : ROResponseItem(d) {
  country = text("country");
  province = text("province");
  city = text("city");
}

ROUserWorkInfoItem::ROUserWorkInfoItem(const kit::Dictionary& d) : ROResponseItem(d) {
  companyName = text("company_name");
  description = text("desription");
  startDate = text("start_date");
  endDate = text("end_date");
}

ROUserUniversityInfoItem::ROUserUniversityInfoItem(const kit::Dictionary& d) : ROResponseItem(d) {
  name = text("name");
  year = text("year");
  department = text("department");
}

ROUserHighSchoolInfoItem::ROUserHighSchoolInfoItem(const kit::Dictionary& d) : ROResponseItem(d) {
  name = text("name");
  gradYear = text("grad_year");
}

namespace {

// One item per object of the array under `key`; nothing when the key is absent or holds no array.
// Elements that are no objects become items of an empty object, keeping the positions.
template <class Item>
std::optional<std::vector<Item>> historyOf(const kit::Dictionary& d, const std::string& key) {
  auto it = d.find(key);
  // An empty array passes this test and gives an empty list, which differs from nothing. An array
  // such as [{...}, 5] gives two items, the second with blank fields.
  if (it == d.end() || !it->second.asArray()) return std::nullopt;
  std::vector<Item> items;
  for (const kit::Value& element : *it->second.asArray()) {
    const kit::Dictionary* object = element.asDictionary();
    items.emplace_back(object ? *object : kit::Dictionary{});
  }
  return items;
}

}  // namespace

ROUserResponseItem::ROUserResponseItem(const kit::Dictionary& d) : ROResponseItem(d) {
  userId = text("uid");
  name = text("name");
  sex = text("sex");
  starUser = text("star");
  vipUser = text("zidou");
  vipLevel = text("vip");
  brithday = text("brithday");
  emailHash = text("email_hash");
  tinyUrl = text("tinyurl");
  headUrl = text("headurl");
  mainUrl = text("mainurl");
  // A value that is no object leaves hometownLocation unset, just like a missing key.
  if (auto it = d.find("hometown_location"); it != d.end() && it->second.asDictionary())
    hometownLocation.emplace(*it->second.asDictionary());
  workHistory = historyOf<ROUserWorkInfoItem>(d, "work_history");
  universityHistory = historyOf<ROUserUniversityInfoItem>(d, "university_history");
  highSchoolHistory = historyOf<ROUserHighSchoolInfoItem>(d, "hs_history");
}
