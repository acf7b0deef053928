#pragma once
// Long share texts for the tests: a piece of text written out many times in a row.

#include <cstddef>
#include <string>

namespace sharetest {

inline std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace sharetest
