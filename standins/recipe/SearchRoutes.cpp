// Search helpers: keyword tips while typing, hot keywords, and the older screen's topic list.

#include <httplib.h>

#include <set>

#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {

// Registers three read-only lookups over the sample data. The handlers hold `data` by reference
// and run after this function returns, so the data must outlive the server's use of them. Paths
// are regular expressions, hence the escaped dots.
void addSearchRoutes(HttpStandin& server, RecipeService& service) {
  const SampleData& data = service.data();
  const std::string base = std::string(kPathPrefix) + "API/vanu_cookbook/";

  // Recipe names, then ingredient names, that contain the keyword; `total` counts them all. `s`
  // (0-based, 0 by default) is where the tips of this reply start.
  server.get(base + "get_cookbook_tips\\.php",
             [&data](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               const std::string keyword = textParam(req, "keyword");
               // A start past the end is allowed and gives an empty list with the true total. The
               // limit may be 0, which asks for the total alone.
               const int start = intParam(req, "s", 0, 0, 1 << 20);
               const int limit = intParam(req, "l", 10, 0, 100);
               std::vector<std::string> tips;
               std::set<std::string> seen;
               // The set drops repeats, such as an ingredient used by several dishes, while the
               // vector keeps the order of discovery. An empty keyword is rejected first, since
               // find() would match it in every text.
               auto offer = [&](const std::string& text) {
                 if (!keyword.empty() && text.find(keyword) != std::string::npos && seen.insert(text).second)
                   tips.push_back(text);
               };
               // Two full passes put all dish names ahead of the ingredients. For "排骨" the tips
               // are "老火莲藕排骨汤" and then "排骨", so the total is 2, and s=1 returns only the second.
               for (const Recipe& r : data.recipes) offer(r.name);
               for (const Recipe& r : data.recipes)
                 for (const std::string& ingredient : r.ingredients) offer(ingredient.substr(0, ingredient.find(':')));
               std::string inner = element("total", std::to_string(tips.size())) + "<tips_list>";
               const size_t end = static_cast<size_t>(start) + static_cast<size_t>(limit);
               for (size_t i = static_cast<size_t>(start); i < tips.size() && i < end; ++i)
                 inner += element("tips", tips[i]);
               inner += "</tips_list>";
               sendXml(res, xmlDocument(context, inner));
             });

  // `s` counts pages from 1 here, as the clients ask "s=1&l=10" for the first ten.
  server.get(base + "get_cookbook_hotkey\\.php",
             [&data](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               // The lower bound of 1 matters: page 0 would make page - 1 negative, and the
               // conversion to size_t would turn it into a huge start.
               const int page = intParam(req, "s", 1, 1, 1000);
               const int limit = intParam(req, "l", 10, 0, 100);
               std::string inner;
               // With twelve keywords and l=10, page 2 starts at index 10 and returns the last
               // two; page 3 starts at 20 and returns none.
               const size_t start = static_cast<size_t>(page - 1) * static_cast<size_t>(limit);
               for (size_t i = start; i < data.hotKeywords.size() && i < start + static_cast<size_t>(limit); ++i)
                 inner += element("keyword", data.hotKeywords[i]);
               sendXml(res, xmlDocument(context, inner));
             });

  // The items are written by hand because element() has no attributes. The intro stands inside
  // double quotes, so it relies on xmlEscape() replacing quotes as well.
  server.get(std::string(kPathPrefix) + "API/zorvik/topic_list_utf8\\.xml",
             [&data](const httplib::Request&, httplib::Response& res, const RouteContext& context) {
               std::string inner = "<topic>";
               for (const Topic& t : data.topics)
                 inner += "<item intro=\"" + xmlEscape(t.intro) + "\">" + xmlEscape(t.keyword) + "</item>";
               inner += "</topic>";
               sendXml(res, xmlDocument(context, inner));
             });
}

}  // namespace standins::recipe
