#pragma once
// Display markup for a link text view from the community service's post text. The post text is
// HTML-like: link elements with `title`, `para` and `type` attributes, picture elements, and topic
// tags written between two # signs. Special links become in-app links ("resturant://",
// "zuopin://", "keyword://", "gps://"), six mood tags become small pictures, and all other text is
// escaped so that it shows as written. Stateless; any thread.

#include <string>
#include <string_view>

namespace StyleContent {

// The escaped text with each link of type "63" turned into a "resturant://" link (or dropped when
// `needShowRestaurant` is false); other links and pictures pass through unchanged.
std::string StyleContentNeedShowRestaurant(std::string_view text, bool needShowRestaurant);
// The escaped text with work links ("zuopin://" for the work types 1, 3, 6, 7 and 11, the link's own
// address for the others), or without them when `needShowZuopin` is false.
std::string StyleContentNeedShowZuopin(std::string_view text, bool needShowZuopin);
// The `para` of the first link of type "63" when asked, else "".
std::string resid(std::string_view text, bool needShowRestaurant);
// The text without its tags.
std::string removeAllHtmlTag(std::string_view text);
// The restaurant form with the service's HTML entities decoded, mood pictures in place of the six mood tags
// and, with `kwdFlag`, every other #topic# as a "keyword://" link.
std::string createContentWithKwdFlag(bool kwdFlag, std::string_view scontent, bool needShowRestaurant);
// The same on the work-link form, with the tag "#<locationName>#" linked to "gps://<gps>".
std::string createContentWithKwdFlag(bool kwdFlag, std::string_view scontent, bool needShowRestaurant,
                                     std::string_view locationName, std::string_view gps);

}  // namespace StyleContent
