// Recipe lists: recommended, by category, by author, by keyword, random. All share the recipe list
// reply: result, total, and the recipes from index `s` (0-based), at most `l` of them.

#include <httplib.h>

#include <mutex>
#include <random>

#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {
namespace {

// Upper bound for `l`, in the paged lists and the random one alike.
constexpr int kMaxPage = 100;
constexpr int kDefaultPage = 10;

using Matches = std::vector<const Recipe*>;

// The result points into `data.recipes` and keeps its order, so the data must stay in place while
// the result is in use.
template <typename Pred>
Matches select(const SampleData& data, Pred pred) {
  Matches out;
  for (const Recipe& r : data.recipes)
    if (pred(r)) out.push_back(&r);
  return out;
}

// An empty `part` is found in any text; callers that want no match for it must check first.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Only the part of an ingredient before the first ':' is searched: "鸡蛋:2个" matches "鸡蛋" but not
// "2个". Without a colon the whole text counts. The comparison is by bytes, so Latin letters must
// match in case.
bool matchesKeyword(const Recipe& r, const std::string& keyword) {
  if (contains(r.name, keyword) || contains(r.brief, keyword) || contains(r.category, keyword)) return true;
  for (const std::string& ingredient : r.ingredients)
    if (contains(ingredient.substr(0, ingredient.find(':')), keyword)) return true;
  return false;
}

// Hands over all the matches with the range instead of a cut list, so that the reply can still
// tell the total.
void pagedList(const httplib::Request& req, httplib::Response& res, const RouteContext& context, const SampleData& data,
               const Matches& matching) {
  const int start = intParam(req, "s", 0, 0, 1 << 20);
  const int limit = intParam(req, "l", kDefaultPage, 0, kMaxPage);
  sendXml(res, recipeListReply(context, data, matching, start, limit));
}

}  // namespace

void addListRoutes(HttpStandin& server, RecipeService& service) {
  const SampleData& data = service.data();
  const std::string base = std::string(kPathPrefix) + "API/vanu_cookbook/";

  server.get(base + "get_recommend_cookbook\\.php",
             [&data](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               pagedList(req, res, context, data, select(data, [](const Recipe& r) { return r.recommended; }));
             });

  // `chef` carries a category title; empty means every recipe.
  server.get(base + "get_cookbook_by_chef\\.php", [&data](const httplib::Request& req, httplib::Response& res,
                                                          const RouteContext& context) {
    const std::string category = textParam(req, "chef");
    // The first category title stands for all recipes, just like an empty one.
    const bool all = category.empty() || category == categories().front();
    pagedList(req, res, context, data, select(data, [&](const Recipe& r) { return all || r.category == category; }));
  });

  server.get(base + "get_cookbook_by_uid\\.php",
             [&data](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               const std::string uid = textParam(req, "uid");
               pagedList(req, res, context, data, select(data, [&](const Recipe& r) { return r.authorId == uid; }));
             });

  server.get(base + "get_cookbook_list_by_keyword\\.php",
             [&data](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               const std::string keyword = textParam(req, "keyword");
               // An empty keyword lists nothing, unlike an empty category, which lists everything.
               pagedList(req, res, context, data,
                         select(data, [&](const Recipe& r) { return !keyword.empty() && matchesKeyword(r, keyword); }));
             });

  server.get(base + "get_a_random_cookbook\\.php",
             [&data](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               // Both servers run this same handler, so they share one generator, and drawing from
               // it changes its state.
               static std::mutex mutex;
               // The fixed seed makes the series of shuffles the same in each run.
               static std::mt19937 random(20130512);
               Matches all = select(data, [](const Recipe&) { return true; });
               {
                 std::lock_guard lock(mutex);
                 // Shuffles the pointers of this request's own list; the sample data keeps its
                 // order.
                 std::shuffle(all.begin(), all.end(), random);
               }
               const int limit = intParam(req, "l", kDefaultPage, 0, kMaxPage);
               // The minimum keeps resize from growing the list, which would append null pointers.
               all.resize(std::min(all.size(), static_cast<size_t>(limit)));
               // The list is already cut, so it starts at 0 and the request's `s` plays no part.
               sendXml(res, recipeListReply(context, data, all, 0, limit));
             });
}

}  // namespace standins::recipe
