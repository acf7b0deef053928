// The community's follow list ("MobileAPI/TinyBlog/get_user_follow.php?uid=&s=&l=") and the avatars
// its users name. Tests bend the list through Community::setFollowListMode; a server error comes
// from the switchboard like everywhere else.

#include <httplib.h>

#include <string>
#include <vector>

#include "recipe/CaptchaPicture.h"
#include "recipe/Community.h"
#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {

namespace {

// One user of the list; `id` also names the avatar file.
struct Follow {
  std::string id, name;
  bool hasIcon = true;
};

// Chinese and Latin names, some starting with a digit or a sign, one user without an icon.
const std::vector<Follow>& sampleFollows() {
  // Built once, on first use; the language makes that initialization safe across threads, and the
  // list is only read afterwards.
  static const std::vector<Follow> follows = [] {
    const char* names[] = {"王小厨",     "李面点",    "张烘焙", "陈家常",        "刘川菜",     "杨粤点",    "赵甜品",
                           "黄汤煲",     "周素食",    "吴烧烤", "徐凉菜",        "孙早餐",     "胡火锅",    "朱卤味",
                           "高面食",     "林海鲜",    "何小炒", "郭饺子",        "Alice Chef", "bob_bakes", "Carol",
                           "daisy",      "Evan Cook", "frank",  "Grace Kitchen", "henry",      "3Q吃货",    "8号厨房",
                           "1986Foodie", "7daysCook", "_under", "★星星"};
    std::vector<Follow> list;
    // Ids follow the position, 4001 to 4032 for the 32 names, so inserting a name shifts the later
    // ids and the index used below.
    int id = 4001;
    for (const char* name : names) list.push_back({std::to_string(id++), name, true});
    list[17].hasIcon = false;  // 郭饺子 has never set a picture
    return list;
  }();
  return follows;
}

// `id` is separate from `follow.id` so that a bent user id leaves the avatar address intact.
// Without a name the element is left out entirely, while a missing icon is sent as an empty
// element.
std::string userElement(const RouteContext& context, const Follow& follow, const std::string& id, bool withName) {
  const std::string icon =
      follow.hasIcon ? "http://" + context.host + kPathPrefix + "avatars/" + follow.id + ".png" : std::string();
  return "<user>" + element("user-id", id) + (withName ? element("user-name", follow.name) : std::string()) +
         element("user-icon", icon) + "</user>";
}

void followList(Community& community, const httplib::Request& req, httplib::Response& res,
                const RouteContext& context) {
  const std::string uid = textParam(req, "uid");
  if (!community.knowsUser(uid)) {
    return sendXml(res, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml>" + element("result", "0005") +
                            element("message", "用户不存在") + "</xml>");
  }
  // Read once, so that a switch during the request cannot mix two modes in one reply.
  const FollowListMode mode = community.followListMode();
  if (mode == FollowListMode::Result4000) {
    return sendXml(res, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml>" + element("result", "4000") + "</xml>");
  }
  const auto& follows = sampleFollows();
  const int start = intParam(req, "s", 0, 0, 1000000);
  const int limit = intParam(req, "l", 10, 0, 1000000);
  std::string users;
  int listed = 0;
  // A start past the end gives an empty list; s=30 with l=10 gives the last two users, 4031 and
  // 4032.
  for (std::size_t i = static_cast<std::size_t>(start); i < follows.size() && listed < limit; ++i, ++listed) {
    std::string id = follows[i].id;
    // `i` counts from the start of the whole list, so the bent users appear only on pages that
    // reach indexes 0 to 2.
    if (mode == FollowListMode::HostileIds && i == 0) id = "../x";
    if (mode == FollowListMode::HostileIds && i == 1) id = "a/b";
    users += userElement(context, follows[i], id, !(mode == FollowListMode::UserWithoutName && i == 2));
  }
  // Counts the users in this reply, not the whole list. For a page of ten the modes below announce
  // 6 or 18 instead.
  int total = listed;
  if (mode == FollowListMode::TotalBelowList) total = listed - 4;
  if (mode == FollowListMode::TotalAboveList) total = listed + 8;
  sendXml(res, xmlDocument(context, element("total", std::to_string(total)) + users));
}

}  // namespace

void addFollowRoutes(HttpStandin& server, RecipeService& service) {
  Community& community = service.community();
  server.get(std::string(kPathPrefix) + "MobileAPI/TinyBlog/get_user_follow\\.php",
             [&community](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               followList(community, req, res, context);
             });
  // Avatars with their length; the digits of the id drawn on grey.
  server.get(std::string(kPathPrefix) + "avatars/([0-9]{1,9})\\.png",
             [](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
               // Any id of one to nine digits gets a picture, whether or not the list has such a
               // user.
               res.set_content(captchaPng(req.matches[1]), "image/png");
             });
}

}  // namespace standins::recipe
