// Placeholder until the network engine lands: every request fails at once.
#include "kit/HttpRequest.h"

#include <algorithm>
#include <cctype>

#include "kit/EventLoop.h"

namespace kit {

struct HttpRequest::Transfer {};

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

namespace {
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

bool HttpHeaders::has(std::string_view name) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return sameName(f.first, name); });
}

std::string HttpHeaders::get(std::string_view name) const {
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
        if (sameName(it->first, name)) return it->second;
    return {};
}

std::shared_ptr<HttpRequest> HttpRequest::create(std::string url) {
    return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(url)));
}
HttpRequest::HttpRequest(std::string url) : url_(std::move(url)) {}
HttpRequest::~HttpRequest() = default;
std::string HttpRequest::method() const { return method_.empty() ? "GET" : method_; }
void HttpRequest::setTimeoutSeconds(double seconds) { timeout_ = std::chrono::milliseconds(static_cast<long long>(seconds * 1000)); }
void HttpRequest::addHeader(std::string name, std::string value) { headers_.emplace_back(std::move(name), std::move(value)); }
void HttpRequest::setPostValue(std::string key, std::string value) { postValues_.emplace_back(std::move(key), std::move(value)); }
void HttpRequest::addPostData(std::string key, std::string bytes, std::string fileName, std::string contentType) {
    files_.push_back(FilePart{std::move(key), std::move(bytes), std::move(fileName), std::move(contentType)});
}
void HttpRequest::setPostBody(std::string bytes, std::string contentType) { rawBody_ = std::move(bytes); rawContentType_ = std::move(contentType); }
void HttpRequest::start(const LifeGuard& owner) { start(owner.token()); }
void HttpRequest::start(const LifeToken& owner) {
    auto self = shared_from_this();
    runOnMain(owner, [self] {
        self->error_ = Error{ErrorCode::Unsupported, "network engine not built yet"};
        if (self->onFailed) self->onFailed(*self);
    });
}
void HttpRequest::startDetached() {}
Result<HttpResponse> HttpRequest::startSynchronous() { return fail(ErrorCode::Unsupported, "network engine not built yet"); }
void HttpRequest::cancel() {}
bool HttpRequest::isCancelled() const { return false; }

}  // namespace kit
