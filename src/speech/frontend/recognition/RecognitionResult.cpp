/*
 * Turns engine result text into lists of names with scores. resultFormFor picks a form from the
 * engine type, and parseResultText hands the text to the parser for that form. Keyword lines are
 * converted from GB 18030 and filtered, JSON lines are joined into a growing sentence, and plain
 * text passes through whole. A list that parseResultText delivers holds at least one result; text
 * that yields nothing gives no list at all. sortResultNamesByScore works on its own copy of a
 * list.
 */
#include "speech/frontend/recognition/RecognitionResult.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "speech/frontend/support/LogManager.h"

namespace {

std::string convert(const char* to, const char* from, std::string_view text, bool* ok) {
  if (ok) *ok = false;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Four output bytes for each input byte leave room for characters that grow, so one iconv call
  // is enough; a 3-byte text gets 28 bytes.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // iconv also answers -1 for a sequence cut off at the end, so a text broken in mid-character is
  // refused whole, not returned in part.
  if (done == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - outLeft);
  if (ok) *ok = true;
  return out;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // The bound is inclusive so that a trailing newline gives a last empty line: "a\n" yields "a"
  // and "", and an empty text yields one empty line.
  while (from <= text.size()) {
    std::size_t to = text.find('\n', from);
    if (to == std::string_view::npos) to = text.size();
    lines.emplace_back(text.substr(from, to - from));
    from = to + 1;
  }
  return lines;
}

// The integer a text starts with (after blanks), as the platform's intValue reads it: 0 when none.
int leadingInt(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // Leaving the loop once the value passes the int limit keeps long long from overflowing on a
    // long run of digits; "99999999999" ends as 2147483647.
    if (value > 0x7fffffff) break;
  }
  value = std::min<long long>(value, 0x7fffffff);
  return static_cast<int>(negative ? -value : value);
}

// A score given as a number, read as leadingInt reads one given as text: its whole part, held at
// the bounds of an int rather than wrapped (an engine's score past them is still the best or worst).
int wholeScore(double score) {
  constexpr double kBound = 0x7fffffff;
  // NaN is caught first because clamp cannot order it, and converting it to int would be
  // undefined.
  if (std::isnan(score)) return 0;
  // Clamping comes before the cast, since casting a double outside the int range is undefined;
  // 87.9 gives 87 and -3.5 gives -3.
  return static_cast<int>(std::clamp(std::trunc(score), -kBound, kBound));
}

}  // namespace

std::string gb18030ToUtf8(std::string_view text, bool* ok) { return convert("UTF-8", "GB18030", text, ok); }
std::string utf8ToGb18030(std::string_view text, bool* ok) { return convert("GB18030", "UTF-8", text, ok); }

ResultForm resultFormFor(const std::string& engineType, bool parseJson) {
  if (engineType == "keyword" || engineType == "asr") return ResultForm::Keyword;
  static const std::set<std::string> kSentenceEngines = {
      "sms", "poi", "vsearch", "video", "fjdxnavi", "fjdxmusic", "fjdxweather", "fjdxtotal", "fjdxstock", "secretary"};
  // parseJson counts only for the engines in this set: "sms" without it falls through to Plain, as
  // an unlisted type does with or without it.
  if (kSentenceEngines.count(engineType) && parseJson) return ResultForm::Json;
  return ResultForm::Plain;
}

RecognitionResultList getKeywordResultFromString(std::string_view gb18030Text) {
  RecognitionResultList list;
  // "nomatch" anywhere in the text rejects all of its lines, not just the one it stands in.
  if (gb18030Text.empty() || gb18030Text.find("nomatch") != std::string_view::npos) return list;
  bool ok = false;
  const std::string text = gb18030ToUtf8(gb18030Text, &ok);
  if (!ok) return list;
  LogManager::showLog("+++++++++++KeywordResult:%s", text.c_str());
  std::set<std::string> seen;
  for (const std::string& line : splitLines(text)) {
    LogManager::showLog("\n line =%s", line.c_str());
    const std::size_t confidence = line.find("confidence=");
    const std::size_t grammar = line.find(" grammar=");
    const std::size_t input = line.find("input=");
    // A line needs all three marks to count. "confidence=87 grammar=0input=Anna" gives the name
    // "Anna" with the score "87".
    if (confidence == std::string::npos || grammar == std::string::npos || input == std::string::npos) continue;
    const std::size_t valueAt = confidence + std::string_view("confidence=").size();
    // With " grammar=" ahead of the value, the unsigned subtraction below would wrap to a huge
    // length.
    if (grammar < valueAt) continue;
    std::string name = line.substr(input + std::string_view("input=").size());
    // Lines are split at '\n' alone, so CRLF text leaves a '\r' that would become part of the name
    // and defeat the duplicate check.
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (name.empty() || !seen.insert(name).second) continue;
    const int value = leadingInt(std::string_view(line).substr(valueAt, grammar - valueAt));
    // The score is written anew from the parsed number, so "087" becomes "87" and a value without
    // digits becomes "0".
    list.push_back({name, std::to_string(value)});
  }
  return list;
}

std::vector<SplittedWord> parseJsonWords(std::string_view line, bool* parsed) {
  if (parsed) *parsed = false;
  std::vector<SplittedWord> words;
  // With exceptions switched off, malformed text comes back as a discarded value, tested below.
  const auto json = nlohmann::json::parse(line, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    LogManager::showLog("-JSONValue failed. Error trace is: %.*s", static_cast<int>(line.size()), line.data());
    return words;
  }
  // Set before "ws" is looked up: an object without words still counts as parsed, which tells it
  // apart from broken text.
  if (parsed) *parsed = true;
  const auto ws = json.find("ws");
  if (ws == json.end() || !ws->is_array()) return words;
  int index = 0;
  for (const auto& word : *ws) {
    SplittedWord split;
    // Elements without usable candidates are numbered and kept too, so index stays the position in
    // "ws".
    split.index = index++;
    const auto cw = word.is_object() ? word.find("cw") : word.end();
    if (cw != word.end() && cw->is_array()) {
      for (const auto& candidate : *cw) {
        if (!candidate.is_object()) continue;
        CandidateWord c;
        if (auto w = candidate.find("w"); w != candidate.end() && w->is_string()) c.wordString = w->get<std::string>();
        if (auto sc = candidate.find("sc"); sc != candidate.end()) {
          if (sc->is_number())
            c.score = wholeScore(sc->get<double>());
          else if (sc->is_string())
            c.score = leadingInt(sc->get<std::string>());
        }
        split.candidateArray.push_back(std::move(c));
      }
    }
    words.push_back(std::move(split));
  }
  return words;
}

std::vector<RecognitionResultList> getTextJsonResultFromString(std::string_view utf8Text) {
  std::vector<RecognitionResultList> deliveries;
  LogManager::showLog("%.*s", static_cast<int>(utf8Text.size()), utf8Text.data());
  std::string sentence, delivered;
  for (const std::string& line : splitLines(utf8Text)) {
    // Only the first candidate of each word enters the sentence, which grows across lines: lines
    // giving "turn", nothing and "left" deliver "turn" and then "turnleft".
    for (const SplittedWord& word : parseJsonWords(line))
      if (!word.candidateArray.empty()) sentence += word.candidateArray.front().wordString;
    LogManager::showLog("sentence:%s", sentence.c_str());
    // A line that adds nothing (blank, unparsable, no words) would only repeat the last list.
    if (sentence.empty() || sentence == delivered) continue;
    delivered = sentence;
    deliveries.push_back({{sentence, "100"}});
  }
  return deliveries;
}

RecognitionResultList getTextResultFromString(std::string_view utf8Text) {
  if (utf8Text.empty()) return {};
  LogManager::showLog("%.*s", static_cast<int>(utf8Text.size()), utf8Text.data());
  return {{std::string(utf8Text), "100"}};
}

std::vector<RecognitionResultList> parseResultText(ResultForm form, std::string_view text) {
  switch (form) {
    case ResultForm::Keyword:
      if (auto list = getKeywordResultFromString(text); !list.empty()) return {list};
      return {};
    case ResultForm::Json:
      return getTextJsonResultFromString(text);
    case ResultForm::Plain:
      if (auto list = getTextResultFromString(text); !list.empty()) return {list};
      return {};
  }
  return {};
}

std::vector<std::string> sortResultNamesByScore(RecognitionResultList list) {
  LogManager::showLog("start sort");
  std::stable_sort(list.begin(), list.end(), [](const RecognitionResult& a, const RecognitionResult& b) {
    // Scores are compared as numbers; as text, "87" would sort ahead of "100".
    return leadingInt(a.score) > leadingInt(b.score);
  });
  std::vector<std::string> names;
  for (const auto& r : list) names.push_back(r.name);
  return names;
}
