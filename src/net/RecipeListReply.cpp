/*
 * Reads a recipe list reply in two stages: one shared parser checks the result and collects
 * records in a local structure, then each public form appends them to the caller's array and
 * settles total in its own way. The parser's code starts as malformed and becomes success only at
 * its last step, so an early return reports a failure by itself.
 */
#include "net/RecipeListReply.h"

#include "model/StringHelper.h"
#include "net/XmlDocument.h"

#include <climits>
#include <optional>

namespace {

// A missing child leaves the field as it was, which for a new record means its default.
void readText(const XmlElement& node, std::string_view name, std::string& field) {
  if (auto text = node.childText(name)) field = std::move(*text);
}

// "list/item" relative to the node: every item child of every list child, in document order.
void readTexts(const XmlElement& node, std::string_view listName, std::string_view itemName,
               std::vector<std::string>& out) {
  node.forEachElement(listName, [&](const XmlElement& list) {
    list.forEachElement(itemName, [&](const XmlElement& item) { out.push_back(item.stringValue()); });
  });
}

CookItem cookItemFrom(const XmlElement& node) {
  CookItem item;
  readText(node, "user-id", item.userId);
  readText(node, "user-name", item.userName);
  readText(node, "user-icon", item.userIcon);
  readText(node, "is-chef", item.isChef);
  readText(node, "add-time", item.addTime);
  readText(node, "cb-id", item.cbId);
  readText(node, "cb-name", item.cbName);
  readText(node, "cb-brief", item.cbBrief);
  readText(node, "cb-middle-pic", item.cbMiddlePic);
  readText(node, "cb-small-pic", item.cbSmallPic);
  readText(node, "make-time", item.makeTime);
  readTexts(node, "prepares-list", "prepare", item.preparesList);
  readTexts(node, "tips-list", "tips", item.tipsList);
  readTexts(node, "effect-list", "effect", item.effectList);
  node.forEachElement("step-list", [&](const XmlElement& list) {
    list.forEachElement("step", [&](const XmlElement& stepNode) {
      CookItemStep step;
      readText(stepNode, "making_order", step.makingOrder);
      readText(stepNode, "making_detail", step.makingDetail);
      readText(stepNode, "making_images", step.makingImages);
      item.stepList.push_back(std::move(step));
    });
  });
  return item;
}

struct ParsedReply {
  int code = RecipeListReply::kMalformed;
  std::vector<CookItem> items;
  // Stays empty when the reply has no total element, which parseBlogList must tell apart from a
  // total of 0.
  std::optional<long long> total;
};

// Everything is parsed before anything is appended, so a failure leaves the caller's array as it was.
ParsedReply parseReply(std::string_view reply, bool keepEmptyIds) {
  ParsedReply parsed;
  auto document = XmlDocument::parse(reply);
  if (!document) return parsed;
  const XmlElement root = document->rootElement();
  if (root.childText("result").value_or("") != "0000") {
    parsed.code = RecipeListReply::kResultNotOk;
    return parsed;
  }
  auto nodes = document->nodesForXPath("//xml/cookbook");
  // The code is still kMalformed here. A query that worked but matched nothing goes on and ends in
  // success with no records.
  if (!nodes) return parsed;
  parsed.items.reserve(nodes->size());
  for (const XmlElement& node : *nodes) {
    CookItem item = cookItemFrom(node);
    if (keepEmptyIds || !item.cbId.empty()) parsed.items.push_back(std::move(item));
  }
  if (auto totalText = root.childText("total")) parsed.total = longLongValue(*totalText);
  parsed.code = RecipeListReply::kSuccess;
  return parsed;
}

void append(std::vector<CookItem>& array, std::vector<CookItem>&& items) {
  array.insert(array.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

}  // namespace

namespace RecipeListReply {

int parseResourceXml(std::string_view reply, std::vector<CookItem>& array, int& total) {
  ParsedReply parsed = parseReply(reply, /*keepEmptyIds=*/false);
  if (parsed.code != kSuccess) return parsed.code;
  append(array, std::move(parsed.items));
  // Counts records from earlier calls too: 20 already held and 10 appended give 30.
  total = static_cast<int>(array.size());
  return kSuccess;
}

int parseBlogList(std::string_view reply, std::vector<CookItem>& array, int& total) {
  if (reply.empty()) return kEmptyReply;
  ParsedReply parsed = parseReply(reply, /*keepEmptyIds=*/true);
  if (parsed.code != kSuccess) return parsed.code;
  append(array, std::move(parsed.items));
  // The range is checked before narrowing to int. A total of 3000000000 is over INT_MAX, so the
  // caller's value stays, while the records are still appended and the call succeeds.
  if (parsed.total && *parsed.total >= 0 && *parsed.total <= INT_MAX) total = static_cast<int>(*parsed.total);
  return kSuccess;
}

}  // namespace RecipeListReply
