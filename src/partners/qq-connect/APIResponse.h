#pragma once
// The result record of every QQ Connect call. Archivable, so that the QQ Zone app can hand one back
// through a pasteboard; `userData` (the caller's tag) stays out of the archive.

#include <cstdint>
#include <optional>
#include <string>

#include "kit/Result.h"
#include "kit/Value.h"

struct APIResponse {
  std::int32_t detailRetCode = 0;
  std::int32_t retCode = 0;  // 0 success, 1 failure
  std::int32_t seq = 0;
  std::string errorMsg;
  kit::Value jsonResponse;  // the parsed reply (a map), or null
  std::string message;      // the raw reply
  kit::Value userData;

  // The archive's map: "detailRetCode", "retCode", "seq", "errorMsg", "jsonResponse", "message".
  kit::Value encodeWithCoder() const;
  // Parse error for a value that is no such map.
  static kit::Result<APIResponse> initWithCoder(const kit::Value& archived);

  // As keyed-archive bytes, and back.
  std::string archive() const;
  static kit::Result<APIResponse> unarchive(std::string_view bytes);
};
