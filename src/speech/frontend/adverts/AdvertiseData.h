#pragma once
// The advert content of the recognition dialog: rotating text lines, link lines with a link part,
// and an animated GIF with its link. One set is kept in Documents "advertiseData.plist" (a keyed
// archive under the keys below); "0.0" marks the built-in default set.
#include <string>
#include <vector>

#include "kit/Result.h"
#include "kit/Value.h"

struct AdLinks {
  std::string allText;   // "allText": the whole line
  std::string linkText;  // "linkText": the part shown as a link (inside allText)
  std::string linkUrl;   // "linkUrl"
  bool operator==(const AdLinks&) const = default;
};

struct AnimationImage {
  std::string link;       // "link": opened when the animation is touched
  std::string imageName;  // "imageName": the GIF file's full path
  bool operator==(const AnimationImage&) const = default;
};

struct AdvertiseData {
  std::string version;                    // "version"
  std::vector<AdLinks> adLinksArray;      // "adLinksArray"
  std::vector<std::string> lsTextsArray;  // "lsTextsArray"
  AnimationImage animationImage;          // "animationImage"
  bool operator==(const AdvertiseData&) const = default;

  static constexpr const char* kDefaultVersion = "0.0";

  kit::Value toValue() const;
  static kit::Result<AdvertiseData> fromValue(const kit::Value& value);
};

// Advert links come from outside: only http and https addresses are opened.
bool isOpenableAdvertUrl(const std::string& url);
// Opens an advert link in the system browser when it is openable; whether it was.
bool openAdvertUrl(const std::string& url);
