/*
 * Reads multipart bodies in two steps: multipartBoundary() takes the boundary from a Content-Type
 * value, and parseMultipart() cuts the body at that boundary and has readPart() split each piece
 * into headers and content. headerAttribute() serves both steps, since the boundary and the part
 * names have the same key=value form. Nothing here reports an error: a missing boundary gives an
 * empty list, and a piece without a name is dropped.
 */
#include "common/Multipart.h"

#include <algorithm>
#include <cctype>

namespace standins {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The value of `key="value"` or `key=value` inside a header line.
std::string headerAttribute(std::string_view line, const std::string& key) {
  // Lowering keeps the byte count, so a position found in `lowered` is also valid in `line`, from
  // which the value is cut with its case intact. `key` itself must be given in lower case.
  const std::string lowered = lower(line);
  size_t at = 0;
  while ((at = lowered.find(key + "=", at)) != std::string::npos) {
    // Must start a word: "filename=" must not match "name=".
    if (at == 0 || lowered[at - 1] == ' ' || lowered[at - 1] == ';') break;
    // With key "name" and the line `form-data; filename="a"; name="b"`, the first hit follows an
    // 'e' and is skipped; the second follows a space and yields b.
    at += key.size();
  }
  if (at == std::string::npos) return {};
  size_t start = at + key.size() + 1;
  if (start < line.size() && line[start] == '"') {
    // A quoted value may hold ';'. Without an end quote it runs to the end of the line.
    const size_t end = line.find('"', start + 1);
    return std::string(
        line.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
  }
  size_t end = line.find(';', start);
  std::string value(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
  return value;
}

FormPart readPart(std::string_view block) {
  FormPart part;
  const size_t headersEnd = block.find("\r\n\r\n");
  std::string_view headers = headersEnd == std::string_view::npos ? std::string_view() : block.substr(0, headersEnd);
  // Without a blank line the whole block becomes content and no header is read, so the name stays
  // empty and parseMultipart() discards the part.
  part.content = std::string(headersEnd == std::string_view::npos ? block : block.substr(headersEnd + 4));
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(start, end - start);
    start = end + 2;
    const std::string lowered = lower(line);
    if (lowered.rfind("content-disposition:", 0) == 0) {
      part.name = headerAttribute(line, "name");
      part.fileName = headerAttribute(line, "filename");
    } else if (lowered.rfind("content-type:", 0) == 0) {
      std::string_view value = line.substr(13);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      part.contentType = std::string(value);
    }
  }
  return part;
}

}  // namespace

std::string multipartBoundary(std::string_view contentType) {
  if (lower(contentType).rfind("multipart/", 0) != 0) return {};
  return headerAttribute(contentType, "boundary");
}

std::vector<FormPart> parseMultipart(std::string_view body, const std::string& boundary) {
  std::vector<FormPart> parts;
  // An empty boundary would make the delimiter a bare "--", which could match inside content.
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  size_t at = body.find(delimiter);
  while (at != std::string_view::npos) {
    size_t start = at + delimiter.size();
    if (body.substr(start, 2) == "--") break;  // the closing delimiter
    if (body.substr(start, 2) == "\r\n") start += 2;
    // The CR LF ahead of a delimiter belongs to the delimiter, so it is kept out of the content;
    // `next + 2` below then lands on the "--".
    const size_t next = body.find("\r\n" + delimiter, start);
    const std::string_view block =
        body.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    // After the last delimiter, a remainder of only line ends and dashes is no part. Other text is
    // a final part whose closing delimiter never came.
    if (next == std::string_view::npos && block.find_first_not_of("\r\n-") == std::string_view::npos) break;
    FormPart part = readPart(block);
    if (!part.name.empty()) parts.push_back(std::move(part));
    if (next == std::string_view::npos) break;
    at = next + 2;
  }
  return parts;
}

}  // namespace standins
