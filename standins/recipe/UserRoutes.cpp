// Author records. An unknown author gets a good result without a `user` element.

#include <httplib.h>

#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {

// Registers one GET route that turns an author record into XML. The `uid` parameter selects the
// record in the sample data, and its fields become one `user` element inside the common document.
void addUserRoutes(HttpStandin& server, RecipeService& service) {
  // The handler keeps this reference after the function returns, so the service must outlive the
  // server's routes.
  const SampleData& data = service.data();
  server.get(std::string(kPathPrefix) + "API/vanu_cookbook/get_chef_info_by_uid\\.php",
             [&data](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               const Author* author = data.author(textParam(req, "uid"));
               // Stays empty when the lookup yields null, so the reply is still a full document.
               std::string inner;
               if (author) {
                 inner = "<user>" + element("id", author->id) + element("nickname", author->nickname) +
                         element("user-icon", pictureUrl(context, author->icon)) + element("city", author->city) +
                         element("is-chef", author->chef ? "1" : "0") + element("expert", author->expert) +
                         element("job", author->job) + element("descript", author->description) + "</user>";
               }
               sendXml(res, xmlDocument(context, inner));
             });
}

}  // namespace standins::recipe
