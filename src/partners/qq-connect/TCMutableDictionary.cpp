/*
 * Looks up a call's parameters and sets its tag; textForKey builds on objectForKey, so a picture
 * reads as none.
 */
#include "partners/qq-connect/TCMutableDictionary.h"

const TencentParamValue* TCMutableDictionary::objectForKey(const std::string& key) const {
  auto it = dictionary_.find(key);
  // The pointer leads into dictionary_ and ends with its entry, so don't keep it across changes.
  return it == dictionary_.end() ? nullptr : &it->second;
}

std::optional<std::string> TCMutableDictionary::textForKey(const std::string& key) const {
  const TencentParamValue* value = objectForKey(key);
  if (!value) return std::nullopt;
  if (const std::string* text = std::get_if<std::string>(value)) return *text;
  return std::nullopt;
}

void TCMutableDictionary::setParamUserData(std::optional<kit::Value> userData) {
  if (userData) paramUserData_ = std::move(userData);
}
