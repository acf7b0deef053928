#pragma once
// Binary property lists ("bplist00", format version 1.0): what the app and WeChat put on their
// shared pasteboards. Values are kit::Values: dictionaries with text keys, arrays, text, bytes,
// integers, reals, dates and booleans.
//
// The reader takes outside input: every count, offset and reference is checked against the bytes
// there are, object references may not form a cycle, nesting and the number of objects are capped,
// and so is the number of values a list of shared references may unfold into. Anything else is a
// Parse error, never a crash.

#include <cstddef>
#include <string>
#include <string_view>

#include "kit/Result.h"
#include "kit/Value.h"

namespace wechat::plist {

inline constexpr std::size_t kMaxBytes = 32u << 20;   // whole list
inline constexpr std::size_t kMaxObjects = 1u << 16;  // objects in the offset table
inline constexpr std::size_t kMaxValues = 1u << 18;   // values once shared references are unfolded
inline constexpr int kMaxDepth = 32;                  // containers inside containers

// The list's bytes; InvalidArgument for a value a property list cannot hold (null, too deep).
kit::Result<std::string> write(const kit::Value& value);
kit::Result<kit::Value> read(std::string_view bytes);

}  // namespace wechat::plist
