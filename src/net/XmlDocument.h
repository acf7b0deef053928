#pragma once
// A read-only XML document over libxml2 with the element access and XPath queries the reply parsers
// use. Replies come from outside, so parsing is defensive: no network access, no external entities
// and no DTD at all (a document that declares one is refused), and a cap on the input size.
//
// XmlElement is a light view into its document: keep the document alive while you use it.

#include "kit/Result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

class XmlElement {
 public:
  std::string name() const;
  // The text of the element and all its descendants, as libxml2 gives it (entities resolved).
  std::string stringValue() const;
  // The value of an attribute; empty when missing.
  std::string attribute(const char* attributeName) const;

  // Direct child elements with that name, in document order.
  std::vector<XmlElement> elementsForName(std::string_view childName) const;
  // The first direct child element with that name.
  std::optional<XmlElement> firstElement(std::string_view childName) const;
  // stringValue of the first direct child of that name; nullopt when there is none.
  std::optional<std::string> childText(std::string_view childName) const;
  // Calls fn for each direct child element with that name, in document order, without building a list.
  template <typename Fn>
  void forEachElement(std::string_view childName, Fn&& fn) const;

  // An XPath 1.0 query with this element as its context node; only element results are returned.
  kit::Result<std::vector<XmlElement>> nodesForXPath(const std::string& xpath) const;

 private:
  friend class XmlDocument;
  explicit XmlElement(_xmlNode* node) : node_(node) {}
  static _xmlNode* nextElementNamed(_xmlNode* after, std::string_view childName);
  _xmlNode* firstChildNamed(std::string_view childName) const;

  _xmlNode* node_;
};

class XmlDocument {
 public:
  // Replies are small; anything larger than this is refused without being parsed.
  static constexpr std::size_t kDefaultMaxBytes = 16 * 1024 * 1024;

  // Parses the text. Fails with ErrorCode::Parse when it is not well-formed XML, declares a DTD,
  // or has no root element; with ErrorCode::InvalidArgument when it exceeds maxBytes.
  static kit::Result<XmlDocument> parse(std::string_view text, std::size_t maxBytes = kDefaultMaxBytes);

  XmlElement rootElement() const;
  // An XPath 1.0 query over the whole document; only element results are returned.
  kit::Result<std::vector<XmlElement>> nodesForXPath(const std::string& xpath) const;

 private:
  friend class XmlElement;
  static kit::Result<std::vector<XmlElement>> evaluate(_xmlDoc* doc, const std::string& xpath, _xmlNode* context);
  struct Free {
    void operator()(_xmlDoc* doc) const;
  };
  explicit XmlDocument(_xmlDoc* doc) : doc_(doc) {}

  std::unique_ptr<_xmlDoc, Free> doc_;
};

template <typename Fn>
void XmlElement::forEachElement(std::string_view childName, Fn&& fn) const {
  for (_xmlNode* child = firstChildNamed(childName); child; child = nextElementNamed(child, childName)) {
    fn(XmlElement(child));
  }
}
