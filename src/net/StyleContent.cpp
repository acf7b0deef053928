/*
 * Rewrites text that mixes plain words with link and picture elements into display markup. The
 * main path is styled: it swaps links and pictures for placeholders, escapes what remains and puts
 * the elements back, with a LinkRule deciding what becomes of each link. createContentWithKwdFlag
 * then adds mood pictures and topic links, in that order, because both look for text between "#"
 * signs. resid and removeAllHtmlTag use the same pattern helpers but build no markup. The compiled
 * patterns are function-local statics shared by all calls.
 */
#include "net/StyleContent.h"

#include <libxml/HTMLparser.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "model/StringHelper.h"

namespace StyleContent {
namespace {

struct Span {
  std::size_t begin = 0, end = 0;  // UTF-8 byte offsets
};

// One compiled pattern; matchers are made per call, so any thread may use it.
class Pattern {
 public:
  // A source that does not compile leaves pattern_ null, and findAll then reports no matches.
  explicit Pattern(const char* source) {
    UErrorCode status = U_ZERO_ERROR;
    pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, status));
    if (U_FAILURE(status)) pattern_.reset();
  }

  std::vector<Span> findAll(std::string_view text) const {
    std::vector<Span> spans;
    if (!pattern_) return spans;
    UErrorCode status = U_ZERO_ERROR;
    // The bytes are read in place, not copied, so `text` must stay alive and unchanged until the
    // matching is done.
    UText* input = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(status));
    if (U_SUCCESS(status)) {
      // Over UTF-8 text the matcher's indexes are byte offsets.
      matcher->reset(input);
      while (matcher->find(status) && U_SUCCESS(status)) {
        const auto begin = static_cast<std::size_t>(matcher->start64(status));
        const auto end = static_cast<std::size_t>(matcher->end64(status));
        if (end == begin) break;  // none of our patterns matches empty text
        spans.push_back({begin, end});
      }
    }
    // The matcher works on the text opened above, so it is destroyed before that text is closed.
    matcher.reset();
    utext_close(input);
    return spans;
  }

  std::optional<std::string> first(std::string_view text) const {
    const auto spans = findAll(text);
    if (spans.empty()) return std::nullopt;
    return std::string(text.substr(spans[0].begin, spans[0].end - spans[0].begin));
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

const Pattern& linkPattern() {
  // The lazy ".*?" ends at the nearest "</a>", so two links in a row give two spans. "." does not
  // cross a line break, which is why styled drops "\n" first.
  static const Pattern p("<a.*?</a>");
  return p;
}
const Pattern& picturePattern() {
  // A picture must end in "/>"; one with no "/>" after it is not set aside, and styled escapes it
  // like plain text.
  static const Pattern p("<img.*?/>");
  return p;
}
const Pattern& tagPattern() {
  // Runs from "<" to the next ">", so closing tags match as well as opening ones.
  static const Pattern p("<(\\S*?)[^>]*>");
  return p;
}
const Pattern& topicPattern() {
  // "##" is no topic, since at least one character must stand between the signs. A closing "#" is
  // used up by its match: "#a#b#" gives "#a#" and leaves "b#".
  static const Pattern p("#[^#]+#");
  return p;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at the same place again and again, and the loop below would
  // never end.
  if (from.empty()) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  // The search resumes after each hit in the source, so inserted text is not searched again and
  // `to` may contain `from`.
  for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out.append(to);
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Works in one pass, so the "&" of an entity just written is not escaped again. An entity already
// in the input does change: "&lt;" becomes "&amp;lt;".
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Expects a valid code point, which entityValue checks for numeric entities. For example U+70B9
// takes the three-byte branch and gives E7 82 B9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The character an entity's name (between "&" and ";") stands for, if it is one.
std::optional<char32_t> entityValue(std::string_view name) {
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits, even FFFFFFFF in hex, fit in 32 bits, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
      int d = -1;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      if (d < 0) return std::nullopt;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    // Zero, surrogates and values above 0x10FFFF have no usable UTF-8 form. "#65" gives "A", while
    // "#xD800" is refused and stays in the text as written.
    const bool valid = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    return valid ? std::optional<char32_t>(value) : std::nullopt;
  }
  if (name.empty() || name.size() > 32) return std::nullopt;
  // The lookup needs a null-terminated string, which a view into the middle of the text is not.
  const std::string key(name);
  const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(key.c_str()));
  if (!entity) return std::nullopt;
  return static_cast<char32_t>(entity->value);
}

// Decodes one level in a single pass: "&amp;lt;" becomes "&lt;", not "<". An "&" that starts no
// known entity is copied, and the scan resumes right after it, so "&&lt;" still yields "&<".
std::string decodeHtmlEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(at, amp - at));
    const std::size_t semi = text.find(';', amp + 1);
    const auto value =
        semi == std::string_view::npos ? std::nullopt : entityValue(text.substr(amp + 1, semi - amp - 1));
    if (value) {
      appendUtf8(out, *value);
      at = semi + 1;
    } else {
      out += '&';
      at = amp + 1;
    }
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

// The value of `name="..."` inside a link element, without its name, equals sign and quotes.
std::optional<std::string> attributeValue(std::string_view element, const char* name) {
  static const Pattern title("title=\"[^\"]*\""), para("para=\"[^\"]*\""), type("type=\"[^\"]*\""),
      href("href=\"[^\"]*\"");
  const std::string_view wanted(name);
  const Pattern& pattern = wanted == "title" ? title : wanted == "para" ? para : wanted == "type" ? type : href;
  const auto found = pattern.first(element);
  if (!found) return std::nullopt;
  const std::size_t prefix = wanted.size() + 2;  // name, '=' and the opening quote
  // For type="63" the match has 9 characters and the prefix 6, so 9 - 6 - 1 = 2 characters remain:
  // 63. An empty value gives an empty string, not nullopt.
  return found->substr(prefix, found->size() - prefix - 1);
}

// Values taken out of a link and put into new markup: they must not open or close elements.
std::string safeValue(std::string_view value) {
  // Quotes need no handling, because attributeValue stops at the first one. "&" is left alone, so
  // entities already in the value keep their meaning.
  return replaceAll(replaceAll(std::string(value), "<", "&lt;"), ">", "&gt;");
}

// An absent attribute is nullopt and an empty one is an empty string; the two link rules treat
// that difference differently.
struct Link {
  std::optional<std::string> title, para, type, href;
};

Link readLink(std::string_view element) {
  return {attributeValue(element, "title"), attributeValue(element, "para"), attributeValue(element, "type"),
          attributeValue(element, "href")};
}

using LinkRule = std::string (*)(std::string_view element, bool show);

std::string restaurantLink(std::string_view element, bool show) {
  const Link link = readLink(element);
  // This test comes before `show`, so links of other kinds pass through unchanged even when
  // restaurants are hidden. Empty values are accepted here, unlike in workLink.
  if (!link.title || !link.para || !link.type || *link.type != "63") return std::string(element);
  if (!show) return {};
  return "<a href=\"resturant://" + safeValue(*link.para) + "\">" + safeValue(*link.title) + "</a>";
}

bool isWorkType(const std::string& type) {
  static const std::array<const char*, 5> kWorkTypes = {"1", "3", "6", "7", "11"};
  for (const char* t : kWorkTypes)
    if (type == t) return true;
  return false;
}

std::string workLink(std::string_view element, bool show) {
  const Link link = readLink(element);
  const auto filled = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  if (!filled(link.title) || !filled(link.para) || !filled(link.type)) return std::string(element);
  if (!show) return {};
  const std::string href = safeValue(link.href.value_or(""));
  if (isWorkType(*link.type))
    return "<a href=\"zuopin://" + safeValue(*link.para) + "?type=" + safeValue(*link.type) + "\">点此查看</a>";
  if (*link.type == "63") return "<a href=\"" + href + "\">" + safeValue(*link.title) + "</a>";
  return "<a href=\"" + href + "\">点此查看</a>";
}

// The shared shape of both forms: links and pictures are set aside under fresh placeholders, the
// rest is escaped (after decoding the service's entities, when asked), then they are put back.
// Pictures are put back also when the text holds no link.
std::string styled(std::string_view input, bool show, LinkRule rule, bool decodeEntities) {
  const std::string text = replaceAll(std::string(input), "\n", "");
  std::vector<std::pair<std::string, std::string>> setAside;  // placeholder, replacement

  // Returns the source with each match replaced by a placeholder, and records what is to stand
  // there later. The replacement is worked out now, from the original element, before any
  // escaping.
  const auto setAsideMatches = [&setAside](const std::string& source, const Pattern& pattern, auto&& replacement) {
    std::string out;
    std::size_t at = 0;
    for (const Span& span : pattern.findAll(source)) {
      out.append(source, at, span.begin - at);
      // The placeholder must not occur in the text and must pass through decoding and escaping
      // unchanged, or it would not be found again.
      std::string placeholder = createUUID();
      out += placeholder;
      setAside.emplace_back(std::move(placeholder),
                            replacement(std::string_view(source).substr(span.begin, span.end - span.begin)));
      at = span.end;
    }
    out.append(source, at, std::string::npos);
    return out;
  };
  std::string rest = setAsideMatches(text, linkPattern(), [&](std::string_view e) { return rule(e, show); });
  // Links went first, so a picture inside a link is already gone from `rest` and stays part of its
  // link.
  rest = setAsideMatches(rest, picturePattern(), [](std::string_view e) { return std::string(e); });

  // Decoding first keeps entities from being escaped twice: "&lt;b&gt;" becomes "<b>" and then
  // "&lt;b&gt;" again. Elements set aside are touched by neither step.
  std::string out = escape(decodeEntities ? decodeHtmlEntities(rest) : rest);
  for (const auto& [placeholder, replacement] : setAside) out = replaceAll(std::move(out), placeholder, replacement);
  return out;
}

// Must run after styled, which would escape these elements, and before withTopicLinks, which would
// turn "#开心#" into a keyword link.
std::string withMoodPictures(std::string text) {
  static const std::array<std::pair<const char*, const char*>, 6> kMoods = {{
      {"#吃饭#", "xiaozhuangtai_chifan.png"},
      {"#睡觉#", "xiaozhuangtai_shuijiao.png"},
      {"#开心#", "xiaozhuangtai_kaixin.png"},
      {"#孤单#", "xiaozhuangtai_gudan.png"},
      {"#购物#", "xiaozhuangtai_gouwu.png"},
      {"#签到#", "xiaozhuangtai_qiandao.png"},
  }};
  for (const auto& [tag, picture] : kMoods) {
    const std::string element = std::string("<img src=\"bundle://") + picture + "\" width=\"25\" height=\"25\"/>    ";
    text = replaceAll(std::move(text), tag, element);
  }
  return text;
}

std::string withTopicLinks(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  for (const Span& span : topicPattern().findAll(text)) {
    out.append(text, at, span.begin - at);
    const std::string tag = text.substr(span.begin, span.end - span.begin);
    out += "<a href=\"keyword://" + tag.substr(1, tag.size() - 2) + "\">" + tag + "</a>";
    at = span.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace

std::string StyleContentNeedShowRestaurant(std::string_view text, bool needShowRestaurant) {
  return styled(text, needShowRestaurant, restaurantLink, false);
}

std::string StyleContentNeedShowZuopin(std::string_view text, bool needShowZuopin) {
  return styled(text, needShowZuopin, workLink, false);
}

std::string resid(std::string_view text, bool needShowRestaurant) {
  if (!needShowRestaurant) return {};
  for (const Span& span : linkPattern().findAll(text)) {
    const Link link = readLink(text.substr(span.begin, span.end - span.begin));
    // The first link of type "63" decides: if it has no para the result is empty and later links
    // are not tried. A title is not required, unlike in restaurantLink.
    if (link.type && *link.type == "63") return link.para.value_or("");
  }
  return {};
}

// Keeps the text between tags: "<b>鱼</b>汤" becomes "鱼汤". A "<" with no ">" after it stays.
std::string removeAllHtmlTag(std::string_view text) {
  std::string out;
  const std::string source(text);
  std::size_t at = 0;
  for (const Span& span : tagPattern().findAll(source)) {
    out.append(source, at, span.begin - at);
    at = span.end;
  }
  out.append(source, at, std::string::npos);
  return replaceAll(std::move(out), "</a>", "");
}

std::string createContentWithKwdFlag(bool kwdFlag, std::string_view scontent, bool needShowRestaurant) {
  std::string text = withMoodPictures(styled(scontent, needShowRestaurant, restaurantLink, true));
  return kwdFlag ? withTopicLinks(text) : text;
}

std::string createContentWithKwdFlag(bool kwdFlag, std::string_view scontent, bool /*needShowRestaurant*/,
                                     std::string_view locationName, std::string_view gps) {
  // Links are shown whatever the caller passes, since the restaurant flag is unused in this
  // overload.
  std::string text = withMoodPictures(styled(scontent, true, workLink, true));
  std::string placeholder;
  if (!locationName.empty()) {
    // The text is already escaped, so the name must be too: "A&B" is looked for as "#A&amp;B#".
    const std::string tag = "#" + escape(locationName) + "#";
    if (text.find(tag) != std::string::npos) {
      // Hides the place from withTopicLinks, which would otherwise make it a keyword link. It is
      // put back after that step as a gps link, also when kwdFlag is false.
      placeholder = createUUID();
      text = replaceAll(std::move(text), tag, placeholder);
    }
  }
  if (kwdFlag) text = withTopicLinks(text);
  if (!placeholder.empty()) {
    text = replaceAll(std::move(text), placeholder,
                      "#<a href=\"gps://" + escape(gps) + "\">" + escape(locationName) + "</a>#");
  }
  return text;
}

}  // namespace StyleContent
