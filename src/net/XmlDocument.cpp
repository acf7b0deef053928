/*
 * Wraps libxml2 trees for reading: parse() checks a document and takes ownership of it, and
 * XmlElement hands out bare pointers to its nodes. Lookups by name walk the sibling links, while
 * both XPath entry points meet in evaluate(), which keeps element nodes only. Strings that libxml2
 * allocates are copied into std::string and freed at once, so callers have nothing to release.
 */
#include "net/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <mutex>

namespace {

// The library should be initialised before several threads parse; call_once makes concurrent first
// callers wait until that is done.
void initialiseLibxmlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// XPath errors would otherwise go to libxml2's generic handler (standard error).
void ignoreXmlError(void*, xmlErrorPtr) {}

// The type is tested as well as the name because text and comment nodes sit in the same sibling
// lists. The comparison is exact, case included, and for a prefix bound to a namespace libxml2
// keeps only the local part here, so <a:item> matches "item".
bool isElementNamed(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && node->name &&
         std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// Takes over a string that libxml2 allocated. Null, which xmlGetProp gives for a missing
// attribute, becomes "", so missing and empty attributes read alike.
std::string takeXmlString(xmlChar* text) {
  if (!text) return {};
  std::string out(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return out;
}

}  // namespace

void XmlDocument::Free::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

kit::Result<XmlDocument> XmlDocument::parse(std::string_view text, std::size_t maxBytes) {
  // The second test protects the cast to int below, since a caller may pass a maxBytes above
  // INT_MAX.
  if (text.size() > maxBytes || text.size() > static_cast<std::size_t>(INT_MAX)) {
    return kit::fail(kit::ErrorCode::InvalidArgument, "XML reply larger than the limit");
  }
  initialiseLibxmlOnce();
  // NONET: never fetch anything. Without NOENT and DTDLOAD no entity is substituted from outside.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
  if (!doc) return kit::fail(kit::ErrorCode::Parse, "not well-formed XML");
  // Ownership is taken before the remaining checks, so their early returns free the tree.
  XmlDocument document(doc);
  // Replies never carry a DTD; refusing one rules out entity expansion attacks altogether.
  if (doc->intSubset || doc->extSubset) return kit::fail(kit::ErrorCode::Parse, "XML with a DTD is refused");
  if (!xmlDocGetRootElement(doc)) return kit::fail(kit::ErrorCode::Parse, "XML without a root element");
  return document;
}

// parse() has already refused a document without a root, so the element's pointer is not null for
// a document it returned.
XmlElement XmlDocument::rootElement() const { return XmlElement(xmlDocGetRootElement(doc_.get())); }

kit::Result<std::vector<XmlElement>> XmlDocument::nodesForXPath(const std::string& xpath) const {
  return evaluate(doc_.get(), xpath, nullptr);
}

kit::Result<std::vector<XmlElement>> XmlDocument::evaluate(_xmlDoc* doc, const std::string& xpath, _xmlNode* context) {
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc), &xmlXPathFreeContext);
  if (!ctx) return kit::fail(kit::ErrorCode::Other, "cannot make an XPath context");
  ctx->error = &ignoreXmlError;
  // With a context node, a relative path such as "item/name" starts at that element, while one
  // that begins with "/" still starts at the document root.
  if (context) ctx->node = context;
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx.get()), &xmlXPathFreeObject);
  // Null means that the expression could not be evaluated; a query that matches nothing succeeds
  // with an empty list.
  if (!result) return kit::fail(kit::ErrorCode::Parse, "XPath query failed: " + xpath);
  std::vector<XmlElement> elements;
  // An expression such as "count(item)" yields a number instead of a node set and also ends as an
  // empty list.
  if (result->type == XPATH_NODESET && result->nodesetval) {
    const xmlNodeSet* set = result->nodesetval;
    elements.reserve(static_cast<std::size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
      // Matches of "@id" or "text()" are dropped here, so the list can be shorter than the
      // reserved size.
      if (set->nodeTab[i]->type == XML_ELEMENT_NODE) elements.push_back(XmlElement(set->nodeTab[i]));
    }
  }
  return elements;
}

std::string XmlElement::name() const { return reinterpret_cast<const char*>(node_->name); }

std::string XmlElement::stringValue() const { return takeXmlString(xmlNodeGetContent(node_)); }

std::string XmlElement::attribute(const char* attributeName) const {
  return takeXmlString(xmlGetProp(node_, reinterpret_cast<const xmlChar*>(attributeName)));
}

// Begins behind `after`, so passing the last match returned moves the walk forward; null ends it.
xmlNode* XmlElement::nextElementNamed(xmlNode* after, std::string_view childName) {
  for (xmlNode* node = after ? after->next : nullptr; node; node = node->next) {
    if (isElementNamed(node, childName)) return node;
  }
  return nullptr;
}

xmlNode* XmlElement::firstChildNamed(std::string_view childName) const {
  for (xmlNode* node = node_->children; node; node = node->next) {
    if (isElementNamed(node, childName)) return node;
  }
  return nullptr;
}

std::vector<XmlElement> XmlElement::elementsForName(std::string_view childName) const {
  std::vector<XmlElement> elements;
  forEachElement(childName, [&](XmlElement element) { elements.push_back(element); });
  return elements;
}

std::optional<XmlElement> XmlElement::firstElement(std::string_view childName) const {
  if (xmlNode* node = firstChildNamed(childName)) return XmlElement(node);
  return std::nullopt;
}

// Unlike attribute(), this separates the two cases: <name/> gives "", no such child gives nullopt.
std::optional<std::string> XmlElement::childText(std::string_view childName) const {
  if (xmlNode* node = firstChildNamed(childName)) return XmlElement(node).stringValue();
  return std::nullopt;
}

kit::Result<std::vector<XmlElement>> XmlElement::nodesForXPath(const std::string& xpath) const {
  return XmlDocument::evaluate(node_->doc, xpath, node_);
}
