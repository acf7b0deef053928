// Statistics: reports as GET (or POST) queries to "phone_tj.php", event files as a multipart POST
// to "phone_tj_post.php" with the one part "tongji". The request log keeps what arrived; an upload
// without its part is refused with status 400 so that the client keeps its file.

#include <httplib.h>

#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {

void addStatisticsRoutes(HttpStandin& server, RecipeService&) {
    const std::string report = std::string(kPathPrefix) + "phone_tj\\.php";
    auto acknowledge = [](const httplib::Request&, httplib::Response& res, const RouteContext& context) {
        sendXml(res, xmlDocument(context, ""));
    };
    server.get(report, acknowledge);
    server.post(report, acknowledge);

    server.post(std::string(kPathPrefix) + "phone_tj_post\\.php",
                [](const httplib::Request&, httplib::Response& res, const RouteContext& context) {
                    for (const FormPart& part : context.parts) {
                        if (part.name == "tongji") {
                            sendXml(res, xmlDocument(context, ""));
                            return;
                        }
                    }
                    res.status = 400;
                    res.set_content("missing tongji part", "text/plain");
                });
}

}  // namespace standins::recipe
