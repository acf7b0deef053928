// Fuzzes the recipe service's replies: the XML reader (with the XPath queries the parsers use) and
// both forms of the list-reply parser. A failed parse must leave the caller's list as it was.
#include "net/RecipeListReply.h"
#include "net/XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using Parser = int (*)(std::string_view, std::vector<CookItem> &, int &);

void parseKeepingWhatWasThere(Parser parse, std::string_view text) {
  std::vector<CookItem> items(1);
  items[0].cbId = "kept";
  int total = -7;
  const int code = parse(text, items, total);
  if (code != RecipeListReply::kSuccess && (items.size() != 1 || items[0].cbId != "kept")) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  if (auto doc = XmlDocument::parse(text)) {
    (void)doc->rootElement().stringValue();
    (void)doc->nodesForXPath("//xml/result");
    (void)doc->rootElement().childText("total");
  }
  parseKeepingWhatWasThere(RecipeListReply::parseResourceXml, text);
  parseKeepingWhatWasThere(RecipeListReply::parseBlogList, text);
  return 0;
}
