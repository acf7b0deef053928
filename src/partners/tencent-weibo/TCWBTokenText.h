#pragma once
// The token texts of the open platform: "key=value" pairs joined by "&", as the log-in page's
// fragment and the token refresh's reply carry them.

#include <map>
#include <string>
#include <string_view>

namespace tcwb {

// Every piece's key and value (the text up to a further "=", if any). Pieces without "=" (an empty
// text, a trailing "&") are skipped; a later piece with the same key wins.
std::map<std::string, std::string> createDicforAccesstoken(std::string_view text);

}  // namespace tcwb
