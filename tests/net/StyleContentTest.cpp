// The styled-content operations: post text of the community service in, link-view markup out.

#include "net/StyleContent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace StyleContent;

// Title and inner text are equal here, so this link can't tell which one is shown; the case with
// markup in the title settles it, since its inner text x is gone.
const std::string kShop = R"(<a href="http://s/63" title="小馆" para="r77" type="63">小馆</a>)";

struct Case {
  const char* name;
  std::string text;
  bool show;
  std::string expected;
};

// Text outside tags is escaped and loses its line feeds. A type 63 link that has a para is rebuilt
// from para and title when show is true, or removed when it is false; other links and pictures
// pass as written.
TEST(StyleContentTest, RestaurantForm) {
  const Case cases[] = {
      {"plain text is escaped", "a&b <i> \"q\" 'x'", true, "a&amp;b &lt;i&gt; &quot;q&quot; &apos;x&apos;"},
      {"line feeds go", "一\n二\n", true, "一二"},
      {"restaurant link shown", "去" + kShop + "吃", true, R"(去<a href="resturant://r77">小馆</a>吃)"},
      {"restaurant link dropped", "去" + kShop + "吃", false, "去吃"},
      {"other link kept as written", R"(<a href="http://x" title="t" para="p" type="1">看</a>&)", true,
       R"(<a href="http://x" title="t" para="p" type="1">看</a>&amp;)"},
      {"link without para kept", R"(<a title="t" type="63">x</a>)", false, R"(<a title="t" type="63">x</a>)"},
      {"pictures kept without any link", R"(图<img src="a.png"/>>)", true, R"(图<img src="a.png"/>&gt;)"},
      {"two links in order", kShop + "和" + kShop, true,
       R"(<a href="resturant://r77">小馆</a>和<a href="resturant://r77">小馆</a>)"},
      {"markup in a title stays text", R"(<a title="<b>" para="p" type="63">x</a>)", true,
       R"(<a href="resturant://p">&lt;b&gt;</a>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(StyleContentNeedShowRestaurant(c.text, c.show), c.expected) << c.name;
}

TEST(StyleContentTest, WorkForm) {
  // The type goes into both the address and the type attribute, so the expected href tells its
  // source: type 3 gives 9?type=3, built from para, while type 5 gives w/5, taken from the
  // address.
  const auto link = [](const std::string& type) {
    return R"(<a href="http://w/)" + type + R"(" title="标题" para="9" type=")" + type + R"(">x</a>)";
  };
  const Case cases[] = {
      {"work type", link("3"), true, R"(<a href="zuopin://9?type=3">点此查看</a>)"},
      {"type 11", link("11"), true, R"(<a href="zuopin://9?type=11">点此查看</a>)"},
      {"type 63 uses its address and title", link("63"), true, R"(<a href="http://w/63">标题</a>)"},
      {"other type uses its address", link("5"), true, R"(<a href="http://w/5">点此查看</a>)"},
      {"hidden", link("3"), false, ""},
      {"empty type kept as written", R"(<a title="t" para="p" type="">x</a>)", true,
       R"(<a title="t" para="p" type="">x</a>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(StyleContentNeedShowZuopin(c.text, c.show), c.expected) << c.name;
}

TEST(StyleContentTest, ResidAndTagRemoval) {
  // The type 63 link comes second, so the expected r77 shows that resid doesn't just take the
  // first para, p1.
  const std::string text = R"(<a title="a" para="p1" type="1">x</a>)" + kShop;
  EXPECT_EQ(resid(text, true), "r77");
  EXPECT_EQ(resid(text, false), "");
  EXPECT_EQ(resid("no links", true), "");
  EXPECT_EQ(removeAllHtmlTag(R"(<p class="x">好<br/>吃</a></p>)"), "好吃");
}

TEST(StyleContentTest, ContentWithMoodsTopicsAndLocation) {
  // The picture brings four spaces of its own; the space typed after the mood is kept behind them,
  // making five in the result.
  const std::string mood = R"(<img src="bundle://xiaozhuangtai_chifan.png" width="25" height="25"/>    )";
  EXPECT_EQ(createContentWithKwdFlag(true, "#吃饭# 吃了#红烧肉#", false),
            mood + R"( 吃了<a href="keyword://红烧肉">#红烧肉#</a>)");
  EXPECT_EQ(createContentWithKwdFlag(false, "#红烧肉#", false), "#红烧肉#");
  // The service's entities show as their characters, and decoded markup stays text.
  EXPECT_EQ(createContentWithKwdFlag(false, "鱼&amp;虾 &lt;b&gt; &#x4E00;", false), "鱼&amp;虾 &lt;b&gt; 一");
  // The topic equal to the location name links to the coordinates and keeps its hashes outside the
  // link; the other topic, 面, has them inside.
  EXPECT_EQ(createContentWithKwdFlag(true, "在#老街#吃#面#", true, "老街", "31.2,121.4"),
            R"(在#<a href="gps://31.2,121.4">老街</a>#吃<a href="keyword://面">#面#</a>)");
}

}  // namespace
