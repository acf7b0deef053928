/*
 * Turns a reply into plain values in three steps: parse the XML, check its result code, then
 * append what the XPath queries find to the caller's vector. Each parser returns a failure code
 * before it touches an output, so callers may pass lists that already hold entries. Nothing is
 * kept between calls.
 */
#include "net/SearchReplies.h"

#include <optional>

#include "model/StringHelper.h"
#include "net/XmlDocument.h"

namespace SearchReplies {
namespace {

// The texts of the elements an XPath query finds; nullopt when the query fails.
std::optional<std::vector<std::string>> textsAt(const XmlDocument& document, const std::string& xpath) {
  auto nodes = document.nodesForXPath(xpath);
  if (!nodes) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(nodes->size());
  for (const XmlElement& node : *nodes) texts.push_back(node.stringValue());
  return texts;
}

// A missing `result` is read as an empty string and so counts as not good.
bool resultOk(const XmlDocument& document) { return document.rootElement().childText("result").value_or("") == "0000"; }

}  // namespace

int parseHotKeywords(std::string_view reply, std::vector<std::string>& keywords) {
  auto document = XmlDocument::parse(reply);
  if (!document) return kMalformed;
  if (!resultOk(*document)) return kResultNotOk;
  auto found = textsAt(*document, "//xml/keyword");
  // Zero keywords is an error here, while parseKeywordTips accepts an empty list.
  if (!found || found->empty()) return kMalformed;
  keywords.insert(keywords.end(), found->begin(), found->end());
  return kSuccess;
}

int parseKeywordTips(std::string_view reply, std::vector<std::string>& tips, int& total) {
  auto document = XmlDocument::parse(reply);
  if (!document) return kMalformed;
  if (!resultOk(*document)) return kResultNotOk;
  auto found = textsAt(*document, "//xml/tips_list/tips");
  if (!found) return kMalformed;
  // Without a total the reply is still good and `total` keeps the caller's value.
  if (auto totals = textsAt(*document, "//xml/total"); totals && !totals->empty()) {
    total = longValue(totals->front());
  }
  tips.insert(tips.end(), found->begin(), found->end());
  return kSuccess;
}

int parseTopicList(std::string_view reply, std::vector<Topic>& topics) {
  auto document = XmlDocument::parse(reply);
  if (!document) return kMalformed;
  // With no `result` this test is false and parsing goes on; resultOk would refuse such a reply.
  if (auto results = textsAt(*document, "//xml/result"); results && !results->empty() && results->front() != "0000") {
    return kResultNotOk;
  }
  auto nodes = document->nodesForXPath("//xml/topic/item");
  if (!nodes) return kMalformed;
  for (const XmlElement& node : *nodes) topics.push_back({node.stringValue(), node.attribute("intro")});
  return kSuccess;
}

}  // namespace SearchReplies
