#pragma once
// Builds a string in a single allocation. `build(out)` appends its pieces with `out += piece`; it runs
// once on a counter to learn the final size, then on the string reserved to that size. A large piece
// (a picture in a request body) is so copied once, straight into place, and never moved by growth.
// `build` must append the same pieces both times.

#include <cstddef>
#include <string>
#include <string_view>

namespace sized_string {

// Takes every piece a string would, and keeps only the count of bytes.
struct Counter {
  std::size_t bytes = 0;
  Counter& operator+=(std::string_view piece) {
    bytes += piece.size();
    return *this;
  }
  Counter& operator+=(char) {
    ++bytes;
    return *this;
  }
};

template <class Build>
std::string build(Build&& append) {
  Counter counter;
  append(counter);
  std::string out;
  out.reserve(counter.bytes);
  append(out);
  return out;
}

}  // namespace sized_string
