/*
 * Holds the drafts in one map from name to text, living as long as the process, which each
 * function here reaches through the same accessor.
 */
#include "kit/ui/Drafts.h"

#include <map>

namespace kit::drafts {
namespace {

std::map<std::string, std::string>& drafts() {
  static std::map<std::string, std::string> all;
  return all;
}

}  // namespace

std::optional<std::string> kept(const std::string& name) {
  const auto found = drafts().find(name);
  if (found == drafts().end()) return std::nullopt;
  return found->second;
}

void keep(const std::string& name, std::string text) {
  // An empty text is erased, not stored, so kept never returns an empty string.
  if (text.empty())
    drafts().erase(name);
  else
    drafts()[name] = std::move(text);
}

void forget(const std::string& name) { drafts().erase(name); }

void forgetAll() { drafts().clear(); }

}  // namespace kit::drafts
