#include "share/ShareJobBuilder.h"

#include <cstdio>
#include <random>

#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "share/ShareSettings.h"
#include "share/ShareText.h"

namespace {

constexpr std::size_t kLimit = 140;

std::string trimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string recipeLink(const std::string& recipeId) {
  return share::settings::recipeSite.string() + "/book/" + recipeId + ".html";
}

// The refusal of the text as typed, or "" when it may be sent.
std::string refusalOf(const ShareJobInput& input, const std::string& trimmed) {
  if (!input.online) return "您的网络好像出问题了!请检查网络!";
  if (input.text.empty()) return "文字不能为空!";
  if (trimmed.empty()) return "文字不能全为空格!";
  if (share::utf16Length(trimmed) > kLimit) return "发送文字不能多于140字!";
  if (!input.tencent && !input.sina && !input.vanu && !input.qzone) return "未选定分享选项!";
  return {};
}

}  // namespace

std::string ShareJobBuilder::newUuid() {
  std::random_device device;
  unsigned char bytes[16];
  for (auto& b : bytes) b = static_cast<unsigned char>(device());
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  char out[37];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return out;
}

std::string ShareJobBuilder::addAtFriends(const std::vector<std::string>& friends, const std::string& text) {
  if (friends.empty()) return text;
  std::vector<std::string> mentions;
  std::size_t mentionUnits = 0;
  for (const auto& name : friends) {
    mentions.push_back("@" + name);
    mentionUnits += share::utf16Length(mentions.back());
  }
  // Mentions that fill the limit on their own would leave no room at all: drop whole ones.
  while (!mentions.empty() && mentionUnits >= kLimit) {
    mentionUnits -= share::utf16Length(mentions.back());
    mentions.pop_back();
  }
  std::string joined;
  for (const auto& mention : mentions) joined += mention;
  if (share::utf16Length(text) + mentionUnits <= kLimit) return text + joined;
  return share::utf16Prefix(text, kLimit - mentionUnits) + joined;
}

std::string ShareJobBuilder::fitWithLink(const std::string& text, const std::string& link,
                                         const std::vector<std::string>& friends, std::size_t maxUnits) {
  const std::string linked = link.empty() ? std::string() : " " + link;
  const std::size_t linkUnits = share::utf16Length(linked);
  const std::size_t room = maxUnits > linkUnits ? maxUnits - linkUnits : 0;
  std::string mentions;
  std::size_t mentionUnits = 0;
  for (const auto& name : friends) {
    const std::string mention = "@" + name;
    const std::size_t units = share::utf16Length(mention);
    // Mentions that would fill the room on their own leave the rest out, whole.
    if (mentionUnits + units >= room) break;
    mentions += mention;
    mentionUnits += units;
  }
  const std::size_t textRoom = room - mentionUnits;
  std::string kept = text;
  if (share::utf16Length(text) > textRoom) {
    constexpr std::size_t kEllipsis = 3;  // "..."
    kept = textRoom > kEllipsis ? share::utf16Prefix(text, textRoom - kEllipsis) + "..." : std::string();
  }
  return kept + linked + mentions;
}

std::string ShareJobBuilder::distinguishBareText(const std::string& text) {
  const auto path = kit::Paths::tmp() / kCounterFile;
  kit::Dictionary counter;
  if (auto stored = kit::unarchiveFromFile(path)) {
    if (const auto* dict = stored->asDictionary()) counter = *dict;
  }
  long long count = 0;
  if (auto it = counter.find("numberOfSpace"); it != counter.end()) {
    if (const auto* s = it->second.asString()) count = std::atoll(s->c_str());
  }
  const long long next = count == 5 ? 0 : count + 1;
  counter["numberOfSpace"] = kit::Value(std::to_string(next));
  (void)kit::archiveToFile(path, kit::Value(counter));
  return text + std::string(static_cast<std::size_t>(next), ' ') + "。";
}

ShareJobBuilder::Outcome ShareJobBuilder::build(const ShareJobInput& input) {
  std::string text = trimTrailingBlanks(input.text);
  if (auto refusal = refusalOf(input, text); !refusal.empty()) return {refusal, nullptr, 0};
  if (text == kBareText) text = distinguishBareText(text);
  // The link comes after the 140-character check; each network's text makes room for it.
  const std::string link = input.recipeId.empty() ? std::string() : recipeLink(input.recipeId);
  // Sina Weibo and Tencent Weibo cut at 118 in the send step, which would take the mentions at the
  // end with it: their texts stay below that cut here, where the mentions are known.
  const auto forWeibo = [&](const std::vector<std::string>& mentions) {
    return fitWithLink(text, link, mentions, share::kWeiboCutFrom - 1);
  };
  const auto forVanu = [&](const std::vector<std::string>& mentions) {
    if (link.empty()) return addAtFriends(mentions, text);  // within 140: below the community's cut
    return fitWithLink(text, link, mentions, share::kVanuCutFrom - 1);
  };

  auto job = std::make_shared<SendBlogInfo>();
  job->uuid = newUuid();
  Outcome outcome{{}, job, 0};
  const auto add = [&](bool selected, const char* key, bool& flag, std::string content) {
    if (!selected) return;
    ++outcome.sendCounts;
    flag = true;
    job->toSendItems[key] = false;
    job->contents[key] = std::move(content);
  };
  add(input.tencent, "tencent", job->sendToTencent, forWeibo(input.tencentMentions));
  add(input.sina, "sina", job->sendToSina, forWeibo(input.sinaMentions));
  add(input.vanu, "vanu", job->sendToVanu, forVanu(input.vanuMentions));
  add(input.qzone, "qzone", job->sendToQQZone, link.empty() ? text : text + " " + link);
  // The picture is written only for a job that will be sent: a refusal leaves no file behind.
  if (input.jpeg) {
    const auto path = kit::Paths::tmp() / job->uuid;
    if (kit::files::writeAtomically(path, *input.jpeg)) job->imagePath = path.string();
  }
  return outcome;
}
