#pragma once
// The parameters of one Open API call: the wire parameters by their request keys, and the caller's
// tag ("userData"), which the call hands back with its response and never sends. Typed parameter
// sets (TCParamDictionaries.h) derive from it; every operation of the facade takes one.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "kit/Value.h"
#include "partners/qq-connect/TencentRequest.h"

inline constexpr const char* kTencentUserDataKey = "userData";

class TCMutableDictionary {
 public:
  TCMutableDictionary() = default;
  explicit TCMutableDictionary(TencentParams params) : dictionary_(std::move(params)) {}
  virtual ~TCMutableDictionary() = default;
  TCMutableDictionary(const TCMutableDictionary&) = default;
  TCMutableDictionary& operator=(const TCMutableDictionary&) = default;

  void setObject(TencentParamValue value, const std::string& key) { dictionary_[key] = std::move(value); }
  void removeObjectForKey(const std::string& key) { dictionary_.erase(key); }
  // The wire parameters and the tag when one is set.
  std::size_t count() const { return dictionary_.size() + (paramUserData_ ? 1 : 0); }
  const TencentParamValue* objectForKey(const std::string& key) const;
  // A text parameter; none when absent or not text.
  std::optional<std::string> textForKey(const std::string& key) const;

  // A value sets the tag; none changes nothing.
  void setParamUserData(std::optional<kit::Value> userData);
  const std::optional<kit::Value>& paramUserData() const { return paramUserData_; }
  // The tag, now removed (what the common parameters do before sending).
  std::optional<kit::Value> takeUserData() { return std::exchange(paramUserData_, std::nullopt); }

  const TencentParams& dictionary() const { return dictionary_; }
  void setDictionary(TencentParams params) { dictionary_ = std::move(params); }

 protected:
  // The setter rule of every set: a value (the empty text included) replaces the field and the
  // entry; none changes neither.
  template <class T>
  void put(const char* key, std::optional<T>& field, std::optional<T> value) {
    if (!value) return;
    field = value;
    dictionary_[key] = TencentParamValue(std::move(*value));
  }

 private:
  TencentParams dictionary_;
  std::optional<kit::Value> paramUserData_;
};
