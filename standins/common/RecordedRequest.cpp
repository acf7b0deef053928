/*
 * Looks up the fields of one recorded request by scanning its lists in order, so the first of
 * several equal names wins. Header names match without regard to case, parameter and part names
 * exactly.
 */
#include "common/RecordedRequest.h"

#include <algorithm>
#include <cctype>

namespace standins {

bool sameHeaderName(std::string_view a, std::string_view b) {
  // The sizes must be compared first: std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (sameHeaderName(key, name)) return value;
  return {};
}

std::string RecordedRequest::param(const std::string& name) const {
  for (const auto& [key, value] : params)
    if (key == name) return value;
  return {};
}

// Tells a parameter sent empty from an absent one, as param() returns "" for both.
bool RecordedRequest::hasParam(const std::string& name) const {
  return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
}

// The pointer leads into `parts` and is valid only while that list is unchanged.
const FormPart* RecordedRequest::part(const std::string& name) const {
  for (const FormPart& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace standins
