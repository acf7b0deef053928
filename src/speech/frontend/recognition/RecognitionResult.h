#pragma once
// Recognition results: what the engine's result text becomes on its way to the dialog. A result is
// a recognised text ("NAME") with its score as decimal text ("SCORE"; "100" for sentences).
// Three forms of engine text: keyword lines (GB 18030), plain text, and JSON lines of split words
// with their candidates. Parsing is pure: any thread.
#include <string>
#include <string_view>
#include <vector>

struct RecognitionResult {
  std::string name;   // "NAME"
  std::string score;  // "SCORE"
  bool operator==(const RecognitionResult&) const = default;
};
using RecognitionResultList = std::vector<RecognitionResult>;

struct CandidateWord {
  std::string wordString;
  int score = 0;
};

struct SplittedWord {
  int index = 0;
  std::vector<CandidateWord> candidateArray;
};

enum class ResultForm { Keyword, Json, Plain };

// The parser an engine type's results go to: "keyword" and "asr" are keyword lines; the sentence
// engines are JSON unless plain results were asked for; everything else is plain text.
ResultForm resultFormFor(const std::string& engineType, bool parseJson);

// The lists one piece of engine text delivers, in order (none when it yields nothing).
std::vector<RecognitionResultList> parseResultText(ResultForm form, std::string_view text);

// Keyword lines: "confidence=<n> grammar=<g>input=<text>", first occurrence of a name wins.
RecognitionResultList getKeywordResultFromString(std::string_view gb18030Text);
// One list per JSON line that extends the sentence (empty or unchanged sentences are not sent).
std::vector<RecognitionResultList> getTextJsonResultFromString(std::string_view utf8Text);
// The whole text as one sentence.
RecognitionResultList getTextResultFromString(std::string_view utf8Text);
// The words of one JSON line ("ws" / "cw" / "w", "sc"); empty when the line does not parse.
std::vector<SplittedWord> parseJsonWords(std::string_view line, bool* parsed = nullptr);
// Names ordered by score, highest first (equal scores keep their order).
std::vector<std::string> sortResultNamesByScore(RecognitionResultList list);

// GB 18030 to UTF-8; nullopt-like empty result with ok=false when undecodable.
std::string gb18030ToUtf8(std::string_view text, bool* ok = nullptr);
std::string utf8ToGb18030(std::string_view text, bool* ok = nullptr);
