// The pictures the replies name, from the data folder's pics/.

#include <httplib.h>

#include <fstream>
#include <sstream>

#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {
namespace {

// Plain file names only: nothing outside pics/ can be named.
bool safeName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

std::string contentType(const std::string& name) {
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".gif")) return "image/gif";
  return "image/jpeg";
}

}  // namespace

void addPictureRoutes(HttpStandin& server, RecipeService& service) {
  server.get(std::string(kPathPrefix) + "pics/([^/]+)",
             [&service](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
               const std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
               // The name is checked before it becomes part of a path.
               std::ifstream in;
               if (safeName(name)) in.open(service.dataDir() / "pics" / name, std::ios::binary);
               if (!in.is_open()) {
                 res.status = 404;
                 res.set_content("no such picture", "text/plain");
                 return;
               }
               std::ostringstream bytes;
               bytes << in.rdbuf();
               res.set_content(bytes.str(), contentType(name));
             });
}

}  // namespace standins::recipe
