#pragma once
// Read-only views of one JSON object of a Renren answer. Every item keeps the object as it came
// (responseDictionary) and reads its fields once, when it is made. Text fields hold strings as they
// came and numbers as decimal text; any other kind of value reads as "".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Value.h"

class ROResponseItem {
 public:
  ROResponseItem() = default;
  explicit ROResponseItem(const kit::Dictionary& dictionary);
  virtual ~ROResponseItem() = default;

  const kit::Dictionary& responseDictionary() const { return dictionary_; }
  // The value under the key, numbers turned into their decimal text; nothing when absent.
  std::optional<kit::Value> valueForItemKey(const std::string& key) const;
  const std::string& result() const { return result_; }

  template <class Item>
  static std::shared_ptr<Item> itemWithDictionary(const kit::Dictionary& dictionary) {
    return std::make_shared<Item>(dictionary);
  }

 protected:
  std::string text(const std::string& key) const;
  unsigned unsignedValue(const std::string& key) const;

 private:
  kit::Dictionary dictionary_;
  std::string result_;
};

using ROResponseItems = std::vector<std::shared_ptr<ROResponseItem>>;

class ROAlbumResponseltem : public ROResponseItem {
 public:
  ROAlbumResponseltem() = default;
  explicit ROAlbumResponseltem(const kit::Dictionary& dictionary);
  std::string albumId, coverUrl, userId, name, createTime, updateTime, description, location;
  unsigned size = 0, visibleType = 0, commentCount = 0, type = 0;
};

class ROCreateAlbumResponseItem : public ROResponseItem {
 public:
  ROCreateAlbumResponseItem() = default;
  explicit ROCreateAlbumResponseItem(const kit::Dictionary& dictionary);
  std::string albumId;
};

class ROFriendResponseItem : public ROResponseItem {
 public:
  ROFriendResponseItem() = default;
  explicit ROFriendResponseItem(const kit::Dictionary& dictionary);
  std::string userId, name, headUrl, tinyUrl, headLogoUrl, tinyLogoUrl;
};

class ROPublishPhotoResponseItem : public ROResponseItem {
 public:
  ROPublishPhotoResponseItem() = default;
  explicit ROPublishPhotoResponseItem(const kit::Dictionary& dictionary);
  std::string photoId, albumId, userId, srcUrl, srcSmallUrl, srcBigUrl, caption;
};

class ROUserHometownItem : public ROResponseItem {
 public:
  explicit ROUserHometownItem(const kit::Dictionary& dictionary);
  std::string country, province, city;
};

class ROUserWorkInfoItem : public ROResponseItem {
 public:
  explicit ROUserWorkInfoItem(const kit::Dictionary& dictionary);
  std::string companyName, description, startDate, endDate;
};

class ROUserUniversityInfoItem : public ROResponseItem {
 public:
  explicit ROUserUniversityInfoItem(const kit::Dictionary& dictionary);
  std::string name, year, department;
};

class ROUserHighSchoolInfoItem : public ROResponseItem {
 public:
  explicit ROUserHighSchoolInfoItem(const kit::Dictionary& dictionary);
  std::string name, gradYear;
};

class ROUserResponseItem : public ROResponseItem {
 public:
  ROUserResponseItem() = default;
  explicit ROUserResponseItem(const kit::Dictionary& dictionary);
  std::string userId, name, sex, starUser, vipUser, vipLevel, brithday, emailHash, tinyUrl, headUrl, mainUrl;
  // Present only when the answer had the key (an absent history is not an empty one).
  std::optional<ROUserHometownItem> hometownLocation;
  std::optional<std::vector<ROUserWorkInfoItem>> workHistory;
  std::optional<std::vector<ROUserUniversityInfoItem>> universityHistory;
  std::optional<std::vector<ROUserHighSchoolInfoItem>> highSchoolHistory;
};
