#pragma once
// The record a button or a sheet carries for its handler (the row it stands for, its index, ...).

#include <any>
#include <map>
#include <string>

using ExInfo = std::map<std::string, std::any>;

// The entry `key` of `info` as T, or nullptr when absent or of another type.
template <typename T>
const T* exInfoValue(const ExInfo& info, const std::string& key) {
  auto it = info.find(key);
  return it == info.end() ? nullptr : std::any_cast<T>(&it->second);
}
