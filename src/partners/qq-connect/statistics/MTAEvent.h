#pragma once
// The statistics module's events and their JSON: the common fields ("ts", "si", "mc", "ui", "et",
// "ky") and what each kind adds (session environment 2, custom 1000, addition 1001).

#include <cstdint>
#include <optional>
#include <string>

#include "kit/Value.h"

class MTAEvent {
 public:
  MTAEvent();  // ts := now
  virtual ~MTAEvent() = default;

  virtual int getType() const { return 0; }
  virtual void encode(kit::Dictionary& /*into*/) const {}
  std::string toJsonString() const;

  std::uint32_t sid = 0;
  std::uint32_t ts = 0;
};

class MTASessionEnv : public MTAEvent {
 public:
  int getType() const override { return 2; }
  void encode(kit::Dictionary& into) const override;
};

class MTACustomEvent : public MTAEvent {
 public:
  int getType() const override { return 1000; }
  void encode(kit::Dictionary& into) const override;

  std::string eventID;
  std::optional<kit::Dictionary> kvs;
  std::optional<kit::Array> args;
  std::uint32_t duration = 0;
};

class MTAAdditionEvent : public MTAEvent {
 public:
  int getType() const override { return 1001; }
  void encode(kit::Dictionary& into) const override;
};
