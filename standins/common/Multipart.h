#pragma once
// A lenient reader of multipart/form-data bodies: clients of the real service send bodies that
// open with CR LF and end without the closing "--" boundary, which strict parsers refuse.

#include <string>
#include <string_view>
#include <vector>

#include "common/RecordedRequest.h"

namespace standins {

// The boundary named in a Content-Type value ("" when there is none). Quotes are removed.
std::string multipartBoundary(std::string_view contentType);
std::vector<FormPart> parseMultipart(std::string_view body, const std::string& boundary);

}  // namespace standins
