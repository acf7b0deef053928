/*
 * Looks up screen texts in a fixed table, and counts or cuts UTF-8 text by character through the
 * kit helpers. firstCharacters turns the character count into a byte offset before cutting,
 * because substr counts bytes and could split a character.
 */
#include "partners/tencent-weibo/composer/TCWBComposerText.h"

#include <map>

#include "kit/Utf8.h"

namespace tcwb {

std::string composerText(const std::string& key) {
  static const std::map<std::string, std::string> table{
      {"Rebroadcast", "转播"},      {"Cancel", "取消"}, {"Send", "发送"},    {"Relay", "转发"},
      {"Search topic", "搜索话题"}, {"Back", "返回"},   {"Friends", "好友"},
  };
  auto it = table.find(key);
  return it == table.end() ? key : it->second;
}

std::size_t characterCount(const std::string& text) { return kit::utf8Length(text); }

std::size_t byteOffsetOfCharacter(const std::string& text, std::size_t characters) {
  return kit::utf8Offset(text, characters);
}

std::string firstCharacters(const std::string& text, std::size_t characters) {
  return text.substr(0, byteOffsetOfCharacter(text, characters));
}

}  // namespace tcwb
