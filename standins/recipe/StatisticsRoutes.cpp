// Statistics: reports as GET (or POST) queries to "phone_tj.php", event files as a multipart POST
// to "phone_tj_post.php" with the one part "tongji". The request log keeps what arrived; an upload
// without its part is refused with status 400 so that the client keeps its file.
//
// Uploads are checked as the service would need them: a multipart body must be well-formed (its
// parts and the closing "--boundary--"), else 400. Every event line accepted is kept in order; a
// line that arrives a second time is counted as a duplicate (and accepted, so that a demo run never
// jams). Tests read the tally of this port at GET "standin_statistics.txt":
//   "malformed N\nduplicates N\n" then each accepted event line followed by "\n".

#include <httplib.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/Multipart.h"
#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {
namespace {

struct Tally {
  std::mutex mutex;
  int malformed = 0;
  int duplicates = 0;
  std::vector<std::string> events;
  std::set<std::string> seen;
};

// The first delimiter opens the body (after an optional CR LF), the closing one ends it (before an
// optional CR LF), and every part has a name.
bool wellFormedMultipart(const httplib::Request& req, const RouteContext& context) {
  const std::string boundary = multipartBoundary(context.contentType);
  if (boundary.empty() || context.parts.empty()) return false;
  std::string_view body = req.body;
  if (body.starts_with("\r\n")) body.remove_prefix(2);
  if (body.ends_with("\r\n")) body.remove_suffix(2);
  return body.starts_with("--" + boundary + "\r\n") && body.ends_with("\r\n--" + boundary + "--");
}

// The event lines of a "tongji" part: its first line is the upload's header.
std::vector<std::string> eventLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = content.find("\r\n");
  start = start == std::string::npos ? content.size() : start + 2;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    if (end == std::string::npos) end = content.size();
    if (end > start) lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void refuse(httplib::Response& res, const char* why) {
  res.status = 400;
  res.set_content(why, "text/plain");
}

}  // namespace

void addStatisticsRoutes(HttpStandin& server, RecipeService&) {
  auto tally = std::make_shared<Tally>();

  const std::string report = std::string(kPathPrefix) + "phone_tj\\.php";
  auto acknowledge = [tally](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
    if (!multipartBoundary(context.contentType).empty() && !wellFormedMultipart(req, context)) {
      std::lock_guard lock(tally->mutex);
      ++tally->malformed;
      return refuse(res, "malformed multipart");
    }
    sendXml(res, xmlDocument(context, ""));
  };
  server.get(report, acknowledge);
  server.post(report, acknowledge);

  server.post(std::string(kPathPrefix) + "phone_tj_post\\.php",
              [tally](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
                std::lock_guard lock(tally->mutex);
                if (!wellFormedMultipart(req, context)) {
                  ++tally->malformed;
                  return refuse(res, "malformed multipart");
                }
                for (const FormPart& part : context.parts) {
                  if (part.name != "tongji") continue;
                  for (std::string& line : eventLines(part.content)) {
                    if (!tally->seen.insert(line).second) ++tally->duplicates;
                    tally->events.push_back(std::move(line));
                  }
                  sendXml(res, xmlDocument(context, ""));
                  return;
                }
                refuse(res, "missing tongji part");
              });

  server.get(std::string(kPathPrefix) + "standin_statistics\\.txt",
             [tally](const httplib::Request&, httplib::Response& res, const RouteContext&) {
               std::lock_guard lock(tally->mutex);
               std::string text = "malformed " + std::to_string(tally->malformed) + "\nduplicates " +
                                  std::to_string(tally->duplicates) + "\n";
               for (const std::string& line : tally->events) text += line + "\n";
               res.set_content(text, "text/plain");
             });
}

}  // namespace standins::recipe
