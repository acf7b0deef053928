// The update check and the push-token upload.

#include <httplib.h>

#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {

// Registers two forms of the update check and the token upload. Both checks ask the service for
// its offer on every request, so a changed offer shows in the next reply. The handlers keep a
// reference to the service, which must outlive them.
void addUpdateRoutes(HttpStandin& server, RecipeService& service) {
  // An update is offered to every client version other than the offered one.
  server.get(std::string(kPathPrefix) + "MobileAPI/Other/update_check\\.php",
             [&service](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               const UpdateOffer offer = service.updateOffer();
               // The versions are compared as text for inequality, not by order, so a client with
               // a higher number is also told to update. A missing "vid" reads as empty and
               // differs from any non-empty version.
               const bool newer = offer.available && textParam(req, "vid") != offer.version;
               // An address starting with '/' is completed with the host the client used; others
               // pass through unchanged.
               const std::string appUrl =
                   offer.appUrl.starts_with('/') ? "http://" + context.host + offer.appUrl : offer.appUrl;
               // Version, address and detail are sent even when "update" is "0".
               const std::string inner = "<info>" + element("update", newer ? "1" : "0") +
                                         element("version", offer.version) + element("app_url", appUrl) +
                                         element("detail", offer.detail) + "</info>";
               sendXml(res, xmlDocument(context, inner));
             });

  // The older text form of the check, under the client folder "MobileAPI/Version":
  // "<result>|<1 when newer>|<offered version>".
  server.get(std::string(kPathPrefix) + "MobileAPI/Version/update_check\\.php",
             [&service](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
               const UpdateOffer offer = service.updateOffer();
               const bool newer = offer.available && textParam(req, "vid") != offer.version;
               // The leading "0000" is fixed, so a requested result failure does not affect this
               // form. An offered version 2.0 gives "0000|1|2.0" to an older client.
               res.set_content(std::string("0000|") + (newer ? "1" : "0") + "|" + offer.version, "text/plain");
             });

  server.get(std::string(kPathPrefix) + "MobileAPI/ApplePush/version_save\\.php",
             [](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               // An absent and an empty token look the same here. The reply is written out by hand
               // because xmlDocument() can only produce "0000" or "0001".
               if (textParam(req, "token").empty()) {
                 sendXml(res, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><result>0002</result></xml>\n");
                 return;
               }
               sendXml(res, xmlDocument(context, ""));
             });
}

}  // namespace standins::recipe
