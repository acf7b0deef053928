// The three forms of engine result text and the parser each engine type uses.
#include "speech/frontend/recognition/RecognitionResult.h"

#include <gtest/gtest.h>

namespace {

using List = RecognitionResultList;

// The keyword parser is fed GB18030 while the literals here are UTF-8. The JSON and plain parsers
// get their text without this step.
std::string gb(const std::string& utf8) {
  bool ok = false;
  std::string out = utf8ToGb18030(utf8, &ok);
  EXPECT_TRUE(ok);
  return out;
}

// The flag decides only for some types: "sms" is Json with it and Plain without, while "poi2"
// stays Plain even when it is true and "asr" is Keyword even when it is false.
TEST(RecognitionResultTest, EngineTypesChooseTheirParser) {
  EXPECT_EQ(resultFormFor("keyword", true), ResultForm::Keyword);
  EXPECT_EQ(resultFormFor("asr", false), ResultForm::Keyword);
  EXPECT_EQ(resultFormFor("sms", true), ResultForm::Json);
  EXPECT_EQ(resultFormFor("fjdxstock", true), ResultForm::Json);
  EXPECT_EQ(resultFormFor("sms", false), ResultForm::Plain);
  EXPECT_EQ(resultFormFor("secretary", false), ResultForm::Plain);
  EXPECT_EQ(resultFormFor("poi2", true), ResultForm::Plain);
}

// A name that comes twice keeps its first line, so 80 stands and 20 is dropped. A score that is no
// number reads as 0, and "nomatch" anywhere in the text empties the whole result, even after good
// lines.
TEST(RecognitionResultTest, KeywordLines) {
  struct Case {
    std::string text;
    List expected;
  } cases[] = {
      {"", {}},
      {"nomatch", {}},
      {"confidence=80 grammar=g1 input=红烧肉\nconfidence=20 grammar=g2 input=红烧肉\nconfidence=50 grammar=g3 "
       "input=鱼",
       {{"红烧肉", "80"}, {"鱼", "50"}}},
      {"confidence=80 input=红烧肉", {}},                                                  // no " grammar="
      {"confidence=70 grammar=g input=\nconfidence=x grammar=g input=汤", {{"汤", "0"}}},  // empty name skipped
      {"confidence=9 grammar=g input=a\nconfidence=8 grammar=g input=b nomatch", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(getKeywordResultFromString(gb(c.text)), c.expected) << c.text;
}

// Each expected list is the sentence as it stood after a line that added text. The words' own
// scores (90, 80) do not reach it: a sentence carries "100". A word without candidates, as in
// line2, adds nothing, and a line that is not JSON is passed over without losing what came before.
TEST(RecognitionResultTest, JsonLinesBuildOneSentenceSentWhenItGrows) {
  const std::string line1 =
      R"({"ws":[{"cw":[{"w":"红烧","sc":90},{"w":"洪烧","sc":10}]},{"cw":[{"w":"肉","sc":80}]}]})";
  const std::string line2 = R"({"ws":[{"cw":[]},{"cw":[{"w":"。","sc":0}]}]})";
  struct Case {
    std::string text;
    std::vector<List> expected;
  } cases[] = {
      {line1, {{{"红烧肉", "100"}}}},
      {line1 + "\n" + line2, {{{"红烧肉", "100"}}, {{"红烧肉。", "100"}}}},
      {line1 + "\nnot json\n\n" + line1, {{{"红烧肉", "100"}}, {{"红烧肉红烧肉", "100"}}}},  // no repeats
      {R"({"ws":[]})", {}},
      {"{broken", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(getTextJsonResultFromString(c.text), c.expected) << c.text;

  // The word parser keeps the candidates the sentence leaves out, and numbers the words from 0.
  const auto words = parseJsonWords(line1);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].candidateArray.size(), 2u);
  EXPECT_EQ(words[0].candidateArray[1].wordString, "洪烧");
  EXPECT_EQ(words[0].candidateArray[1].score, 10);
  EXPECT_EQ(words[1].index, 1);
}

// An engine's score comes as a whole number, a fraction or text, any size: each is read as its
// whole part, held at the bounds of an int.
TEST(RecognitionResultTest, ScoresOfEveryFormAndSizeAreHeldAtTheBoundsOfAnInt) {
  // The lower bound in the cases is -kMost, one above the smallest int. Values such as 1e300 fit
  // no integer type, and converting them unchecked would be undefined, so the bound has to be
  // applied before the conversion.
  constexpr int kMost = 2147483647;
  const std::pair<std::string, int> cases[] = {
      {"90", 90},
      {"12.7", 12},
      {"-3.9", -3},
      {"\"42 points\"", 42},
      {"3522220000", kMost},
      {"3.52222e+09", kMost},
      {"-9000000000", -kMost},
      {"1e300", kMost},
      {"18446744073709551615", kMost},
      {"\"99999999999\"", kMost},
      {"true", 0},
  };
  for (const auto& [score, expected] : cases) {
    // The score is spliced in without quotes, so a case that is to be JSON text brings its own.
    const auto words = parseJsonWords(R"({"ws":[{"cw":[{"w":"肉","sc":)" + score + "}]}]}");
    ASSERT_EQ(words.size(), 1u) << score;
    ASSERT_EQ(words[0].candidateArray.size(), 1u) << score;
    EXPECT_EQ(words[0].candidateArray[0].score, expected) << score;
  }
}

// The whole text becomes one name with the score "100". Empty text gives no sentence at all, not
// one with an empty name.
TEST(RecognitionResultTest, PlainTextIsOneSentenceForEveryPlainType) {
  EXPECT_EQ(parseResultText(resultFormFor("secretary", false), "番茄炒蛋"), (std::vector<List>{{{"番茄炒蛋", "100"}}}));
  EXPECT_EQ(parseResultText(resultFormFor("other", true), "鱼"), (std::vector<List>{{{"鱼", "100"}}}));
  EXPECT_TRUE(parseResultText(ResultForm::Plain, "").empty());
}

// Scores are compared as numbers: as text, "x" would come before "90", yet d ends up last. a and c
// both have 10 and keep the order they came in.
TEST(RecognitionResultTest, SortingByScoreKeepsTiesInOrder) {
  EXPECT_EQ(sortResultNamesByScore({{"a", "10"}, {"b", "90"}, {"c", "10"}, {"d", "x"}}),
            (std::vector<std::string>{"b", "a", "c", "d"}));
}

}  // namespace
