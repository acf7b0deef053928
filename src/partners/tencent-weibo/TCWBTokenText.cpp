/*
 * Splits token text into a map in one pass, without percent-decoding.
 */
#include "partners/tencent-weibo/TCWBTokenText.h"

namespace tcwb {

std::map<std::string, std::string> createDicforAccesstoken(std::string_view text) {
  std::map<std::string, std::string> pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    // The last piece ends at the text's end; start then passes size() and stops the loop.
    // "a=1=2&b=" gives a="1" and an empty b.
    const auto end = std::min(text.find('&', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    if (const auto eq = piece.find('='); eq != std::string_view::npos) {
      const std::string_view rest = piece.substr(eq + 1);
      pairs[std::string(piece.substr(0, eq))] = std::string(rest.substr(0, rest.find('=')));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace tcwb
