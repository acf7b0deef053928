/*
 * Converts an advert set to and from the dictionary form kept in the archive, and tests the scheme
 * of a link. toValue and fromValue must agree on the keys, or a stored set loses fields when read
 * back. Reading is lenient: just a value that is no dictionary fails.
 */
#include "speech/frontend/adverts/AdvertiseData.h"

#include <cctype>

namespace {

// A missing key and a value of another type both give "", so one bad field does not fail the set.
std::string text(const kit::Value& dict, const char* key) {
  const kit::Value* v = dict.find(key);
  const std::string* s = v ? v->asString() : nullptr;
  return s ? *s : std::string();
}

}  // namespace

kit::Value AdvertiseData::toValue() const {
  kit::Array links;
  for (const AdLinks& l : adLinksArray)
    links.push_back(kit::Dictionary{{"allText", l.allText}, {"linkText", l.linkText}, {"linkUrl", l.linkUrl}});
  kit::Array texts(lsTextsArray.begin(), lsTextsArray.end());
  return kit::Dictionary{
      {"version", version},
      {"adLinksArray", links},
      {"lsTextsArray", texts},
      {"animationImage", kit::Dictionary{{"link", animationImage.link}, {"imageName", animationImage.imageName}}},
  };
}

kit::Result<AdvertiseData> AdvertiseData::fromValue(const kit::Value& value) {
  if (!value.asDictionary()) return kit::fail(kit::ErrorCode::Parse, "advert data is no dictionary");
  AdvertiseData data;
  data.version = text(value, "version");
  if (const kit::Value* links = value.find("adLinksArray"); links && links->asArray()) {
    for (const kit::Value& l : *links->asArray())
      if (l.asDictionary()) data.adLinksArray.push_back({text(l, "allText"), text(l, "linkText"), text(l, "linkUrl")});
  }
  if (const kit::Value* texts = value.find("lsTextsArray"); texts && texts->asArray()) {
    for (const kit::Value& t : *texts->asArray())
      if (const std::string* s = t.asString()) data.lsTextsArray.push_back(*s);
  }
  if (const kit::Value* image = value.find("animationImage"); image && image->asDictionary())
    data.animationImage = {text(*image, "link"), text(*image, "imageName")};
  return data;
}

bool isOpenableAdvertUrl(const std::string& url) {
  // Without a colon, substr takes the whole string, so a bare "http" matches here; the npos test
  // below refuses it.
  std::string scheme = url.substr(0, url.find(':'));
  // tolower is undefined for negative char values, hence the unsigned cast.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return url.find(':') != std::string::npos && (scheme == "http" || scheme == "https");
}
