#pragma once
// Turns what the user wrote on the share screen into one share job for the send queue, or into the
// refusal to show instead. The checks come in a fixed order: offline, empty text, blanks only, more
// than 140 characters once the trailing blanks are gone, no network selected. The bare text
// "Lumora" is made to differ from the last share of it (a counter of blanks kept in the temporary
// folder's "numberOfSendBlogSpace.plist"), the mentions of each network are added, and the recipe's
// page is linked. Mentions and the link are never cut: each network's text is made to fit below
// that network's own cut (the send step's), and where it would not, the user's text gives way first,
// cut by that network's rule ("..."); without a link the community keeps its own rule of mentions
// within 140 characters. Lengths are UTF-16 units.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "share/SendBlogInfo.h"

struct ShareJobInput {
  std::string text;
  bool online = true;
  bool tencent = false, sina = false, vanu = false, qzone = false;       // the networks selected
  std::vector<std::string> tencentMentions, sinaMentions, vanuMentions;  // friends' names
  std::string recipeId;                                                  // empty: no recipe link
  std::optional<std::string> jpeg;                                       // the picture to share
};

class ShareJobBuilder {
 public:
  static constexpr const char* kCounterFile = "numberOfSendBlogSpace.plist";
  static constexpr const char* kBareText = "Lumora";

  // The job, or the refusal (an alert title) with no job; nothing is written for a refusal.
  struct Outcome {
    std::string refusal;
    std::shared_ptr<SendBlogInfo> job;
    int sendCounts = 0;
  };
  static Outcome build(const ShareJobInput& input);

  // The text followed by "@name" for each friend, within 140 units: mentions that leave no room
  // on their own are dropped whole from the end, then the text gives way to the mentions.
  static std::string addAtFriends(const std::vector<std::string>& friends, const std::string& text);
  // The text, the link (after a blank; none when empty) and the mentions within `maxUnits`:
  // mentions that leave no room on their own are dropped whole from the end, then the text is cut
  // to its first units and "..." as far as needed. The link and the mentions kept stay whole.
  static std::string fitWithLink(const std::string& text, const std::string& link,
                                 const std::vector<std::string>& friends, std::size_t maxUnits);
  // "Lumora" with the next count of blanks (1, 2, 3, 4, 5, then none) and "。".
  static std::string distinguishBareText(const std::string& text);
  // A new random identifier in the standard 36-character form.
  static std::string newUuid();
};
