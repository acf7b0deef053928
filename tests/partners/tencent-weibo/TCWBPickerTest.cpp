// The composer's two pickers on hand-made lists: the friend picker's sections, side index and
// initial-letter search, the topic picker's search, and what each inserts into the composer.

#include <gtest/gtest.h>

#include "partners/tencent-weibo/ComposerFixture.h"
#include "partners/tencent-weibo/composer/TCWBFriendViewController.h"
#include "partners/tencent-weibo/composer/TCWBRebroadcastMsgViewController.h"
#include "partners/tencent-weibo/composer/TCWBTopicViewController.h"

namespace tcwbtest {
namespace {

// Puts a friend or topic picker over an open composer, drives it through its search-bar and row
// callbacks, and reads back its sections, results and the composer's text. The fixture opens the
// composer through the engine; both picker helpers fill a picker and link it to that composer
// before presenting it, so a chosen row has somewhere to insert its text. Friends are plain
// records, reduced to their nicknames for comparison. Choosing a row or cancelling closes the
// picker, so the pointer a helper returned must not be used after that.
kit::Value person(const std::string& name, const std::string& nick) {
  return kit::Dictionary{{"name", name}, {"nick", nick}, {"head", "http://127.0.0.1:1/head/" + name}};
}

// Each record must hold a string under "nick". The typed-text entry of a search is such a record
// too, so it shows up here as the first nickname.
std::vector<std::string> nicksOf(const std::vector<kit::Dictionary>& records) {
  std::vector<std::string> nicks;
  for (const auto& record : records) nicks.push_back(*record.at("nick").asString());
  return nicks;
}

class TCWBPickerTest : public ComposerTest {
 protected:
  // The base set-up has to run first: engine_ and postCallbacks() are inherited from it. Without a
  // composer on screen the pickers have nothing to insert into, so the set-up stops there.
  void SetUp() override {
    ComposerTest::SetUp();
    engine_->UIBroadCastMsgWithContent({}, std::nullopt, {}, postCallbacks());
    composer_ = shown<TCWBRebroadcastMsgViewController>();
    ASSERT_NE(composer_, nullptr);
  }
  // A friend picker over the composer with these lists.
  TCWBFriendViewController* friendPicker(const kit::Array& mutual, const kit::Array& intimate) {
    auto picker = std::make_shared<TCWBFriendViewController>();
    EXPECT_TRUE(picker->setUserName(kSampleUser));
    EXPECT_TRUE(picker->setRebroadcatstMsgViewController(composer_));
    EXPECT_TRUE(picker->setFriend(mutual, intimate));
    // The navigation controller takes the picker over; the caller gets only a borrowed pointer,
    // looked up on screen.
    composer_->presentViewController(std::make_shared<kit::NavigationController>(picker), false);
    return shown<TCWBFriendViewController>();
  }
  TCWBTopicViewController* topicPicker(const std::vector<std::string>& topics) {
    auto picker = std::make_shared<TCWBTopicViewController>();
    // setTopic answers false for an empty list, but the picker still opens and can be searched.
    EXPECT_EQ(picker->setTopic(topics), !topics.empty());
    EXPECT_TRUE(picker->setRebroadcatstMsgViewController(composer_));
    composer_->presentViewController(std::make_shared<kit::NavigationController>(picker), false);
    return shown<TCWBTopicViewController>();
  }

  // Borrowed from the screen in SetUp, not owned.
  TCWBRebroadcastMsgViewController* composer_ = nullptr;
};

// Only mutual friends make letter sections: 王五 is intimate only, so there is no W. The six mutual
// friends fall into four sections: two under "#", one each under A and L, two under Z, in the
// order they were handed in.
TEST_F(TCWBPickerTest, FriendsAreFiledUnderTheirInitialsAfterTheIntimateOnes) {
  auto* picker = friendPicker({person("zs", "张三"), person("ls", "李四"), person("abc", "abc"), person("n9", "9号"),
                               person("zoe", "Zoe"), person("nonick", "")},
                              {person("ls", "李四"), person("ww", "王五")});
  ASSERT_NE(picker, nullptr);
  std::vector<std::string> titles;
  for (const auto& section : picker->sections()) titles.push_back(section.index);
  EXPECT_EQ(titles, (std::vector<std::string>{"常用联系人", "#", "A", "L", "Z"}));
  // The side index shows just the first character of a section's title, so "常用联系人" becomes "常".
  EXPECT_EQ(picker->sectionIndexTitles(), (std::vector<std::string>{"常", "#", "A", "L", "Z"}));
  EXPECT_EQ(nicksOf(picker->sections()[1].indexFriend), (std::vector<std::string>{"9号", ""})) << "no nick: #";
  EXPECT_EQ(nicksOf(picker->sections()[4].indexFriend), (std::vector<std::string>{"张三", "Zoe"}));
  EXPECT_EQ(picker->tableView().numberOfSections(), 5);
  EXPECT_EQ(picker->tableView().numberOfRows(0), 2) << "李四 both here and under L";
}

TEST_F(TCWBPickerTest, SearchMatchesInitialsAndOffersTheTypedText) {
  auto* picker = friendPicker({person("zs", "张三"), person("ls", "李四"), person("abc", "abc"), person("n9", "9号"),
                               person("zz", "赵子龙"), person("nonick", "")},
                              {person("ls", "李四"), person("ww", "王五")});
  ASSERT_NE(picker, nullptr);
  // The first result is the typed text itself, then the matches, mutual friends before
  // intimate-only ones. Typed Chinese is reduced to initials as well: 张 becomes z, which is found
  // in 张三 (zs) and 赵子龙 (zzl), while "zs" is not in zzl.
  const std::pair<std::string, std::vector<std::string>> table[] = {
      {"zs", {"zs", "张三"}},
      {"张", {"张", "张三", "赵子龙"}},  // every nickname whose initials hold a z
      {"9", {"9", "9号"}},               // a digit finds the nicknames with a "#" character
      {"l", {"l", "李四", "赵子龙"}},    // 李四 once: the mutual record
      {"w", {"w", "王五"}},              // intimate-only friends are searched too
  };
  for (const auto& [typed, nicks] : table) {
    picker->searchBarTextDidChange(picker->searchBar(), typed);
    EXPECT_TRUE(picker->isSearching());
    EXPECT_EQ(nicksOf(picker->searchResult()), nicks) << typed;
    EXPECT_EQ(picker->tableView().numberOfSections(), 1);
    EXPECT_TRUE(picker->sectionIndexTitles().empty());
  }
  // Clearing the text ends the search.
  picker->searchBarTextDidChange(picker->searchBar(), "");
  EXPECT_FALSE(picker->isSearching());

  picker->searchBarTextDidChange(picker->searchBar(), "abc");
  picker->didSelectRow(picker->tableView(), {0, 0});
  EXPECT_EQ(composer_->textView().text(), "@abc ");
  EXPECT_EQ(shown<TCWBFriendViewController>(), nullptr);
}

TEST_F(TCWBPickerTest, AChosenFriendGoesInByAccountName) {
  auto* picker = friendPicker({person("zs", "张三")}, {});
  ASSERT_NE(picker, nullptr);
  picker->searchBarTextDidChange(picker->searchBar(), "zs");
  // Row 0 is the typed text, so 张三 is at row 1. What goes in is the record's name, "zs", and not
  // the nickname.
  picker->didSelectRow(picker->tableView(), {0, 1});
  EXPECT_EQ(composer_->textView().text(), "@zs ");
}

TEST_F(TCWBPickerTest, TopicSearchOffersTheTypedTextFirst) {
  auto* empty = topicPicker({});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->tableView().numberOfRows(0), 0);
  empty->searchBarTextDidChange(empty->searchBar(), "家常");
  ASSERT_EQ(empty->tableView().numberOfRows(0), 1);
  EXPECT_EQ(empty->cellForRow(empty->tableView(), {0, 0})->textLabel().text(), "#家常#");
  empty->didSelectRow(empty->tableView(), {0, 0});
  EXPECT_EQ(composer_->textView().text(), "#家常#");

  // The composer still holds the topic inserted above, which lets the end of the test show that
  // cancelling leaves the text alone.
  auto* picker = topicPicker({"家常", "家常菜", "甜品"});
  ASSERT_NE(picker, nullptr);
  picker->searchBarTextDidChange(picker->searchBar(), "家常");
  EXPECT_EQ(picker->tableView().numberOfRows(0), 3) << "the typed text, then 家常 again and 家常菜";
  picker->searchBarCancelButtonClicked(picker->searchBar());
  EXPECT_EQ(shown<TCWBTopicViewController>(), nullptr) << "cancel closes without inserting";
  EXPECT_EQ(composer_->textView().text(), "#家常#");
}

}  // namespace
}  // namespace tcwbtest
