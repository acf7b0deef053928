#pragma once
// Every request a stand-in receives, kept for tests to read back (thread-safe).

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standins {

// Header names compare without regard to case.
bool sameHeaderName(std::string_view a, std::string_view b);

// One part of a multipart body, as the stand-in read it (leniently: a body without the closing
// "--" boundary still yields its parts).
struct FormPart {
    std::string name;
    std::string fileName;     // empty for a plain field
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string service;   // which stand-in server received it ("recipe-wifi", "recipe-wwan", ...)
    int port = 0;
    std::string method;
    std::string path;      // without the query
    std::string query;     // the raw query text after '?', as sent
    std::vector<std::pair<std::string, std::string>> params;   // decoded query (and form) fields
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;      // the raw body bytes
    std::vector<FormPart> parts;  // multipart bodies only

    const FormPart* part(const std::string& name) const;  // nullptr when absent

    std::string header(const std::string& name) const;  // "" when absent; case-insensitive
    std::string param(const std::string& name) const;   // "" when absent
    bool hasParam(const std::string& name) const;
};

class RequestLog {
public:
    void add(RecordedRequest request);
    std::vector<RecordedRequest> all() const;
    std::size_t count() const;
    // Requests whose path ends with `suffix` (e.g. "get_recommend_cookbook.php").
    std::vector<RecordedRequest> withPathEnding(const std::string& suffix) const;
    std::optional<RecordedRequest> last() const;
    void clear();

    // Delayed answers (Fault::Delay): how many reached a client that was still waiting, and how
    // many found that the client had given up (cancelled) and closed the connection.
    void noteDelayedAnswer(bool delivered);
    std::size_t delayedAnswersDelivered() const;
    std::size_t delayedAnswersAbandoned() const;

private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::size_t delivered_ = 0;
    std::size_t abandoned_ = 0;
};

}  // namespace standins
