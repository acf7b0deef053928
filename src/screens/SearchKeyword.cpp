/*
 * Trims a typed keyword and builds the tips path from it.
 */
#include "screens/SearchKeyword.h"

#include "model/StringHelper.h"

namespace SearchKeyword {

std::string trimmed(const std::string& keyword) {
  // Compares ASCII characters only, so no byte of a multi-byte UTF-8 character is cut off.
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t begin = 0, end = keyword.size();
  while (begin < end && isSpace(keyword[begin])) ++begin;
  while (end > begin && isSpace(keyword[end - 1])) --end;
  // For blank input both ends meet, giving an empty string.
  return keyword.substr(begin, end - begin);
}

std::string tipsPath(const std::string& keyword, int start) {
  std::string path = "API/vanu_cookbook/get_cookbook_tips.php?keyword=" + URLEncodedString(trimmed(keyword));
  // Start 0 gives just "&l=10"; start 10 gives "&s=10&l=10".
  if (start > 0) path += "&s=" + std::to_string(start);
  return path + "&l=" + std::to_string(kTipsPageSize);
}

}  // namespace SearchKeyword
