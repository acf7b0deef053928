// The recipe stand-in answers what the app's parsers read: paging with `s`, `l` and `total`, the
// record shapes, and the misbehaviour switches. Checked through the kit's own HTTP client and
// libxml2's XPath, as the app reads the replies.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <set>

#include "kit/HttpRequest.h"
#include "support/RecipeStandin.h"
#include "support/TempHome.h"

using standins::Fault;

namespace {

class StandinTest : public testsupport::KitTest {
 protected:
  std::string get(const std::string& path, bool wwan = false) {
    auto reply = kit::HttpRequest::create(standin.url(path, wwan))->startSynchronous();
    EXPECT_TRUE(reply) << path;
    if (!reply) return {};
    EXPECT_EQ(reply->status, 200) << path;
    return reply->body;
  }

  // Texts of the nodes an XPath selects; fails the test when the reply is not well-formed XML.
  static std::vector<std::string> texts(const std::string& xml, const char* path) {
    std::vector<std::string> out;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "reply.xml", "UTF-8", XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr) << "not well-formed: " << xml.substr(0, 200);
    if (!doc) return out;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context);
    if (result && result->nodesetval) {
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
        out.emplace_back(content ? reinterpret_cast<const char*>(content) : "");
        xmlFree(content);
      }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return out;
  }
  static std::string first(const std::string& xml, const char* path) {
    auto all = texts(xml, path);
    return all.empty() ? std::string("<none>") : all.front();
  }

  testsupport::RecipeStandin standin;
};

TEST_F(StandinTest, RecipeListsPageBySAndLWithTotal) {
  struct Case {
    std::string path;
    int total;  // -1: at least one
    size_t listed;
  };
  const std::vector<Case> cases = {
      {"API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10", -1, 10},
      {"API/vanu_cookbook/get_cookbook_by_chef.php?chef=&s=0&l=10", 64, 10},
      {"API/vanu_cookbook/get_cookbook_by_chef.php?chef=%E6%B5%B7%E9%B2%9C%E7%B1%BB&s=8&l=10", 9, 1},  // 海鲜类
      {"API/vanu_cookbook/get_cookbook_by_chef.php?chef=%E8%94%AC%E8%8F%9C%E7%93%9C%E6%9E%9C%E7%B1%BB&s=0&l=12", 10,
       10},
      {"API/vanu_cookbook/get_cookbook_by_uid.php?uid=1002&s=0&l=10", -1, 10},
      {"API/vanu_cookbook/get_cookbook_by_uid.php?uid=9999&s=0&l=10", 0, 0},
      {"API/vanu_cookbook/get_cookbook_list_by_keyword.php?keyword=%E9%B8%A1&s=0&l=10", -1, 10},  // 鸡
      {"API/vanu_cookbook/get_cookbook_list_by_keyword.php?keyword=&s=0&l=10", 0, 0},
      {"API/vanu_cookbook/get_cookbook_by_chef.php?chef=&s=60&l=10", 64, 4},
      {"API/vanu_cookbook/get_cookbook_by_chef.php?chef=&s=abc&l=-3", 64, 0},
  };
  for (const Case& c : cases) {
    const std::string xml = get(c.path);
    EXPECT_EQ(first(xml, "/xml/result"), "0000") << c.path;
    const int total = std::stoi(first(xml, "/xml/total"));
    if (c.total >= 0) {
      EXPECT_EQ(total, c.total) << c.path;
    } else {
      EXPECT_GT(total, 0) << c.path;
    }
    EXPECT_EQ(texts(xml, "//xml/cookbook").size(), c.listed) << c.path;
  }
  // Consecutive pages do not overlap and together list every recipe once.
  std::set<std::string> ids;
  for (int s = 0; s < 64; s += 10) {
    for (const std::string& id :
         texts(get("API/vanu_cookbook/get_cookbook_by_chef.php?chef=&s=" + std::to_string(s) + "&l=10"),
               "//xml/cookbook/cb-id"))
      EXPECT_TRUE(ids.insert(id).second) << id;
  }
  EXPECT_EQ(ids.size(), 64u);
}

TEST_F(StandinTest, RecipesCarryEveryFieldAndPicturesThatExist) {
  const std::string xml = get("API/vanu_cookbook/get_a_random_cookbook.php?l=7", true);
  EXPECT_EQ(texts(xml, "//xml/cookbook").size(), 7u);
  for (const char* field : {"user-id", "user-name", "user-icon", "is-chef", "add-time", "cb-id", "cb-name", "cb-brief",
                            "cb-middle-pic", "cb-small-pic", "make-time"}) {
    const auto values = texts(xml, (std::string("//xml/cookbook/") + field).c_str());
    ASSERT_EQ(values.size(), 7u) << field;
    for (const auto& v : values) EXPECT_FALSE(v.empty()) << field;
  }
  for (const std::string& prepare : texts(xml, "//xml/cookbook/prepares-list/prepare"))
    EXPECT_NE(prepare.find(':'), std::string::npos) << prepare;
  const auto steps = texts(xml, "//xml/cookbook[1]/step-list/step");
  EXPECT_GE(steps.size(), 3u);
  EXPECT_LE(steps.size(), 8u);
  EXPECT_FALSE(texts(xml, "//xml/cookbook[1]/tips-list/tips").empty());
  EXPECT_FALSE(texts(xml, "//xml/cookbook[1]/effect-list/effect").empty());
  // The pictures are on the host that was asked.
  const std::string picture = first(xml, "//xml/cookbook[1]/step-list/step[1]/making_images");
  EXPECT_EQ(picture.rfind("http://" + standin.wwanHost() + "/rireze/mtmpfile/pics/", 0), 0u) << picture;
  auto fetched = kit::HttpRequest::create(picture)->startSynchronous();
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->headers.get("Content-Type"), "image/jpeg");
  auto escape = kit::HttpRequest::create(standin.url("pics/..%2F..%2Fetc%2Fpasswd"))->startSynchronous();
  ASSERT_TRUE(escape);
  EXPECT_EQ(escape->status, 404);
}

TEST_F(StandinTest, AuthorsSearchUpdateAndPushAnswerTheirShapes) {
  std::string xml = get("API/vanu_cookbook/get_chef_info_by_uid.php?uid=1001");
  EXPECT_EQ(first(xml, "//xml/user/nickname"), "王大厨");
  EXPECT_EQ(first(xml, "//xml/user/is-chef"), "1");
  for (const char* field : {"id", "user-icon", "city", "expert", "job", "descript"})
    EXPECT_FALSE(texts(xml, (std::string("//xml/user/") + field).c_str()).empty()) << field;
  EXPECT_TRUE(texts(get("API/vanu_cookbook/get_chef_info_by_uid.php?uid=nobody"), "//xml/user").empty());

  xml = get("API/vanu_cookbook/get_cookbook_hotkey.php?s=1&l=10");
  EXPECT_EQ(texts(xml, "//xml/keyword").size(), 10u);
  xml = get("API/vanu_cookbook/get_cookbook_tips.php?keyword=%E8%82%89&l=10");  // 肉
  EXPECT_GT(std::stoi(first(xml, "//xml/total")), 10);
  EXPECT_EQ(texts(xml, "//xml/tips_list/tips").size(), 10u);
  xml = get("API/zorvik/topic_list_utf8.xml");
  EXPECT_EQ(first(xml, "//xml/result"), "0000");
  EXPECT_FALSE(texts(xml, "//xml/topic/item").empty());
  EXPECT_FALSE(first(xml, "//xml/topic/item/@intro").empty());

  xml = get("MobileAPI/Other/update_check.php?cid=cook_iphone&vid=2.0", true);
  EXPECT_EQ(first(xml, "//xml/info/update"), "1");
  EXPECT_EQ(first(xml, "//xml/info/version"), "2.1");
  EXPECT_FALSE(first(xml, "//xml/info/app_url").empty());
  xml = get("MobileAPI/Other/update_check.php?cid=cook_iphone&vid=2.1", true);
  EXPECT_EQ(first(xml, "//xml/info/update"), "0");
  EXPECT_EQ(
      first(get("MobileAPI/ApplePush/version_save.php?cid=cook_iphone&token=abc&version=2.0", true), "//xml/result"),
      "0000");
  EXPECT_EQ(first(get("phone_tj.php?tj_ver=2&sub_type=env", true), "//xml/result"), "0000");
}

TEST_F(StandinTest, ResultFailAndNotXmlSwitchesChangeTheReply) {
  standin.misbehaviour().add({Fault::ResultFail, {}, "get_recommend", 1});
  std::string xml = get("API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10");
  EXPECT_EQ(first(xml, "/xml/result"), "0001");
  EXPECT_FALSE(texts(xml, "//xml/cookbook").empty());
  EXPECT_EQ(first(get("API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10"), "/xml/result"), "0000");

  standin.misbehaviour().add({Fault::NotXml, {}, "", 1});
  xml = get("API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10");
  EXPECT_EQ(xml.find("<?xml"), std::string::npos);
  EXPECT_EQ(standin.requests().count(), 3u);
}

}  // namespace
