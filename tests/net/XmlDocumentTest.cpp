/*
 * Parses small in-memory XML strings and checks both ways of reading them, by walking elements and
 * by XPath query, then the error code given for each kind of refused input.
 */
#include "net/XmlDocument.h"

#include <gtest/gtest.h>

TEST(XmlDocument, elementAccessAndXPath) {
  auto doc =
      XmlDocument::parse(R"(<xml><result>0000</result><info version="2.1"><a>1</a><b/><a>2<i>x</i></a></info></xml>)");
  ASSERT_TRUE(doc);
  const XmlElement root = doc->rootElement();
  EXPECT_EQ(root.name(), "xml");
  EXPECT_EQ(root.childText("result"), "0000");
  EXPECT_FALSE(root.childText("missing"));

  const auto info = root.firstElement("info");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->attribute("version"), "2.1");
  EXPECT_EQ(info->attribute("none"), "");
  const auto as = info->elementsForName("a");
  ASSERT_EQ(as.size(), 2u);
  // The text of nested elements counts too: the second a holds "2" and its child i holds "x",
  // giving "2x".
  EXPECT_EQ(as[1].stringValue(), "2x");

  auto nodes = doc->nodesForXPath("//xml/info/a");
  ASSERT_TRUE(nodes);
  EXPECT_EQ(nodes->size(), 2u);
  // The path is resolved from info, not the document's root, so it needs no leading slashes.
  auto relative = info->nodesForXPath("a/i");
  ASSERT_TRUE(relative);
  ASSERT_EQ(relative->size(), 1u);
  EXPECT_EQ((*relative)[0].stringValue(), "x");
  // Only elements come back from a query.
  auto texts = doc->nodesForXPath("//text()");
  ASSERT_TRUE(texts);
  // The document does hold text nodes, such as "0000", so a query matching only those succeeds
  // with an empty list.
  EXPECT_TRUE(texts->empty());
}

TEST(XmlDocument, refusesBadInput) {
  EXPECT_EQ(XmlDocument::parse("<a><b></a>").error().code, kit::ErrorCode::Parse);
  EXPECT_EQ(XmlDocument::parse("").error().code, kit::ErrorCode::Parse);
  EXPECT_EQ(XmlDocument::parse("<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/x.dtd\"><a/>").error().code,
            kit::ErrorCode::Parse);
  // Well-formed input of 107 bytes (3 + 100 + 4) against a limit of 50, so only its size can
  // refuse it, under a different code from malformed XML.
  EXPECT_EQ(XmlDocument::parse("<a>" + std::string(100, 'x') + "</a>", 50).error().code,
            kit::ErrorCode::InvalidArgument);
  auto doc = XmlDocument::parse("<a/>");
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->nodesForXPath("//a[")) << "a malformed query is an error";
}
