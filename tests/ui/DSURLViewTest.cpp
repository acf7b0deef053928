// The link text view: splitting a text into plain and link pieces, flowing them into lines, and a
// tap on any part of a link reporting the whole address once.

#include <gtest/gtest.h>

#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "ui/DSURLView.h"

namespace {

class DSURLViewTest : public uitest::UiTest {};

TEST(DSURLViewSplitTest, PiecesOfAText) {
  struct Case {
    std::string text;
    std::vector<DSStyleString> pieces;
  };
  const Case cases[] = {
      {"", {}},
      {"no links here", {{"no links here", false}}},
      {"see http://a.cn/x now", {{"see ", false}, {"http://a.cn/x", true}, {" now", false}}},
      {"HTTP://A.CN", {{"HTTP://A.CN", true}}},
      {"go http://a.cn", {{"go ", false}, {"http://a.cn", true}}},
      {"http://a http://b", {{"http://a", true}, {" ", false}, {"http://b", true}}},
      {"中文http://a.cn/页 后", {{"中文", false}, {"http://a.cn/页", true}, {" 后", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DSURLView::splitStringByUrl(c.text), c.pieces);
  }
}

std::shared_ptr<DSURLView> laidOut(const std::string& text, double width) {
  auto view = std::make_shared<DSURLView>();
  view->setFrameWidth(width);
  view->setFrameOriginX(10);
  view->setFrameOriginY(20);
  view->setSourceText(text);
  view->layoutURLViewWithElements(DSURLView::splitStringByUrl(text));
  return view;
}

std::vector<DSURLLabel*> links(DSURLView& view) {
  std::vector<DSURLLabel*> out;
  for (const auto& v : view.subviews())
    if (auto* l = dynamic_cast<DSURLLabel*>(v.get())) out.push_back(l);
  return out;
}

TEST_F(DSURLViewTest, ABlockWithoutLinksIsOneGreyLabel) {
  auto view = laidOut("先腌十分钟，再下锅。", 300);
  ASSERT_EQ(view->subviews().size(), 1u);
  auto* label = dynamic_cast<kit::Label*>(view->subviews()[0].get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "先腌十分钟，再下锅。");
  EXPECT_EQ(label->textColor(), kit::Color::grey(0.4));
  EXPECT_EQ(view->frame(), kit::Rect(10, 20, 300, label->frame().maxY()));
}

// A link that does not fit the rest of its line wraps: both parts carry the whole address, both
// turn red while touched, and the tap reports the address once.
TEST_F(DSURLViewTest, AWrappedLinkIsOneLink) {
  struct Recorder : DSURLViewDelegate {
    kit::LifeGuard guard;
    const kit::LifeGuard& lifeGuard() const { return guard; }
    std::vector<std::string> clicked;
    void urlWasClicked(DSURLView&, const std::string& url) override { clicked.push_back(url); }
  } recorder;
  const std::string url = "http://www.example.com/a/very/long/address/that/wraps";
  auto view = laidOut("小贴士：请看这里 " + url + " 谢谢", 200);
  view->setDelegate(&recorder);
  const auto parts = links(*view);
  ASSERT_EQ(parts.size(), 2u);
  for (auto* part : parts) EXPECT_EQ(part->urlString(), url);
  EXPECT_EQ(parts[0]->urlLabel().text() + parts[1]->urlLabel().text(), url);
  EXPECT_GT(parts[1]->frame().y(), parts[0]->frame().y());
  EXPECT_EQ(parts[1]->frame().x(), 0);
  EXPECT_LE(parts[0]->frame().maxX(), 200);

  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 480});
  root->addSubview(view);
  window().addSubview(root);
  view->urlTouchesBegan(*parts[1]);
  for (auto* part : parts) EXPECT_EQ(part->urlLabel().textColor(), DSURLView::pressedLinkColor());
  view->urlTouchesEnd(*parts[1]);
  for (auto* part : parts) EXPECT_EQ(part->urlLabel().textColor(), DSURLView::linkColor());
  ASSERT_TRUE(kit::simulate::tap(*parts[0]));
  EXPECT_EQ(recorder.clicked, (std::vector<std::string>{url, url}));
  root->removeFromSuperview();
}

// A piece after a line break starts a new line; the text after a link continues its line.
TEST_F(DSURLViewTest, PiecesFlowIntoLines) {
  auto view = laidOut("看 http://a.cn 好\n下一行", 300);
  ASSERT_EQ(view->subviews().size(), 3u);
  const kit::Rect first = view->subviews()[0]->frame();
  const kit::Rect link = view->subviews()[1]->frame();
  const kit::Rect rest = view->subviews()[2]->frame();
  EXPECT_EQ(link.y(), first.y());
  EXPECT_EQ(link.x(), first.maxX());
  EXPECT_EQ(rest.y(), link.y());
  EXPECT_EQ(rest.x(), link.maxX());
  EXPECT_EQ(view->frame().height(), rest.maxY());
}

}  // namespace
