/*
 * Goes through a log-in page with plain HTTP calls: it fetches the page, copies the hidden fields
 * into a form, adds an account and a choice, posts the form and hands the redirect's Location to
 * the open callback. Each stage depends on the one before and logs its outcome first, so the last
 * log line shows how far the log-in got.
 */
#include "partner/QQBrowser.h"

#include <httplib.h>

#include <regex>
#include <string>

namespace partner {
namespace {

std::string unescapeHtml(std::string text) {
  // "&amp;" comes last so that text is decoded once: "&amp;lt;" ends as "&lt;", while an earlier
  // turn for "&amp;" would let it become "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, std::string(from).size(), to);
  }
  return text;
}

// The hidden fields of the page's log-in form.
httplib::Params hiddenFields(const std::string& page) {
  httplib::Params fields;
  static const std::regex hidden(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), hidden); it != std::sregex_iterator(); ++it)
    fields.emplace(unescapeHtml((*it)[1]), unescapeHtml((*it)[2]));
  return fields;
}

// The value of `key` in a reply's "key=value&..." list replaced (or added when absent).
std::string withParam(std::string reply, const std::string& key, const std::string& value) {
  // The separator is captured and put back, so "state" matches in "?state=1" or "#state=1" but not
  // inside "xstate=1".
  const std::regex pair("([#?&])" + key + "=[^&]*");
  if (std::regex_search(reply, pair)) return std::regex_replace(reply, pair, "$1" + key + "=" + value);
  return reply + "&" + key + "=" + value;
}

}  // namespace

void playQQBrowser(const std::string& url, const std::string& mode, const std::function<void(const std::string&)>& log,
                   const std::function<int(const std::string&)>& open) {
  static const std::regex address(R"(^(https?://[^/]+)(/[^?]*)(\?.*)?$)");
  std::smatch parts;
  if (!std::regex_match(url, parts, address)) {
    log("page bad-url");
    return;
  }
  httplib::Client client(parts[1].str());
  client.set_connection_timeout(10);
  client.set_read_timeout(30);
  const auto page = client.Get(parts[2].str() + parts[3].str());
  log("page " + std::to_string(page ? page->status : -1));
  if (!page || page->status != 200) return;

  httplib::Params form = hiddenFields(page->body);
  form.emplace("account", "lumora-test");
  form.emplace("password", "lumora-pass");
  form.emplace("choice", mode == "cancel" ? "cancel" : "allow");
  // The post goes to the path without the page's query. The client does not follow redirects by
  // default, so the 3xx reply and its Location stay readable here.
  const auto posted = client.Post(parts[2].str(), form);
  log("redirect " + std::to_string(posted ? posted->status : -1));
  if (!posted || posted->status / 100 != 3 || !posted->has_header("Location")) return;

  std::string reply = posted->get_header_value("Location");
  if (mode == "forge-state")
    reply = withParam(reply, "state", "forged0state");
  else if (mode == "forge-serial")
    reply = withParam(reply, "serial", "999999");
  else if (mode == "forge-cb")
    reply = withParam(reply, "cb", "alert(1)%3B");
  log("open " + std::to_string(open(reply)));
}

}  // namespace partner
