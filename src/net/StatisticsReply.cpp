/*
 * Tests the status before parsing the body; a reply without `result` compares unequal and is
 * refused.
 */
#include "net/StatisticsReply.h"

#include "net/XmlDocument.h"

namespace StatisticsReply {

bool taken(int status, std::string_view body) {
  if (status != 200) return false;
  const auto document = XmlDocument::parse(body);
  return document && document->rootElement().childText("result") == "0000";
}

}  // namespace StatisticsReply
