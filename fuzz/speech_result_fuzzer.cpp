// Fuzzes the recognizer's result texts: keyword lines, JSON word lattices and plain text. Each
// form must deliver only non-empty names with decimal scores; the JSON form delivers a sentence only
// when it changed, and sorting by score keeps every name.
#include "speech/frontend/recognition/RecognitionResult.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool isDecimal(const std::string &text) {
  const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > digits &&
         std::all_of(text.begin() + static_cast<long>(digits), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void checkDeliveries(ResultForm form, std::string_view text) {
  const auto deliveries = parseResultText(form, text);
  const RecognitionResultList *previous = nullptr;
  for (const RecognitionResultList &list : deliveries) {
    if (list.empty()) __builtin_trap();
    for (const RecognitionResult &result : list)
      if (result.name.empty() || !isDecimal(result.score)) __builtin_trap();
    if (form == ResultForm::Json && previous != nullptr && *previous == list) __builtin_trap();
    if (sortResultNamesByScore(list).size() != list.size()) __builtin_trap();
    previous = &list;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  for (ResultForm form : {ResultForm::Keyword, ResultForm::Json, ResultForm::Plain}) checkDeliveries(form, text);
  bool parsed = false;
  (void)parseJsonWords(text, &parsed);
  return 0;
}
