#pragma once
// Tokens and digests the stand-ins hand out and check.

#include <cstddef>
#include <string>
#include <string_view>

namespace standins {

// `length` random lower-case hex digits (any thread).
std::string randomHex(std::size_t length);
// The MD5 digest of `text` as 32 lower-case hex digits.
std::string md5Hex(std::string_view text);

}  // namespace standins
