#include "kit/HttpTransfer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Settings.h"
#include "kit/TimeoutClock.h"

namespace kit {
namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpRequest::Transfer*>(user);
    const size_t bytes = size * count;
    if (t->downloadFile) {
        if (std::fwrite(data, 1, bytes, t->downloadFile) != bytes) {
            t->downloadFailed = true;
            return 0;  // makes curl stop with a write error
        }
    } else {
        // Counted after gzip is undone: a small packed reply must not unpack into all the memory.
        if (t->outcome.response.body.size() + bytes > t->maxBodyBytes) {
            t->bodyTooLarge = true;
            return 0;  // makes curl stop with a write error
        }
        t->outcome.response.body.append(data, bytes);
    }
    return bytes;
}

// Scheme, host and port of `url` read relative to `base` (empty when either cannot be read).
std::string originOf(const std::string& base, const std::string& url) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> parts(curl_url(), curl_url_cleanup);
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
    if (!url.empty() && curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string origin;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(parts.get(), part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK)
            return {};
        origin += text;
        origin += '|';
        curl_free(text);
    }
    // Host names ignore case.
    std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
    return origin;
}

// A 307 or 308 makes curl send the body again to the new address: to another origin that would
// hand the body (and any token in it) to a server the caller never chose.
bool repeatsBodyElsewhere(const HttpRequest::Transfer& t, const std::string& location) {
    if (!t.sendsBody() || (t.headerStatus != 307 && t.headerStatus != 308)) return false;
    const std::string from = originOf(t.url, {});
    return from.empty() || originOf(t.url, location) != from;
}

bool isLocation(const std::string& name) {
    static constexpr std::string_view kLocation = "location";
    return name.size() == kLocation.size() &&
           std::equal(name.begin(), name.end(), kLocation.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpRequest::Transfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or a 100 Continue) starts a new set of headers.
        t->outcome.response.headers = HttpHeaders();
        const size_t space = line.find(' ');
        t->headerStatus = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        return bytes;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return bytes;
    size_t valueStart = colon + 1;
    while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) ++valueStart;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(valueStart);
    if (isLocation(name) && repeatsBodyElsewhere(*t, value)) {
        t->redirectRefused = true;
        return 0;  // makes curl stop before it follows
    }
    t->outcome.response.headers.add(std::move(name), std::move(value));
    return bytes;
}

// Also the time-out clock: the time-out counts from the last byte that moved either way, as the
// platform's HTTP library does, so a long download that keeps flowing is not cut off.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded) {
    auto* t = static_cast<HttpRequest::Transfer*>(user);
    if (t->shouldStop()) return 1;
    if (uploadTotal > 0) t->bytesToSend = static_cast<std::int64_t>(uploadTotal);
    t->bytesSent = static_cast<std::int64_t>(uploaded);
    const auto now = timeoutNow();
    if (t->pastDeadline(now)) {
        t->timedOut = true;
        return 1;
    }
    const curl_off_t moved = downloaded + uploaded;
    if (moved != t->lastProgress) {
        t->lastProgress = moved;
        t->lastActivity = now;
    } else if (now - t->lastActivity > t->timeout) {
        t->timedOut = true;
        return 1;
    }
    return 0;
}

std::string encodeForm(CURL* easy, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        char* k = curl_easy_escape(easy, key.data(), static_cast<int>(key.size()));
        char* v = curl_easy_escape(easy, value.data(), static_cast<int>(value.size()));
        out += k ? k : "";
        out += '=';
        out += v ? v : "";
        curl_free(k);
        curl_free(v);
    }
    return out;
}

Error errorFor(CURLcode code, const HttpRequest::Transfer& t) {
    if (t.timedOut || code == CURLE_OPERATION_TIMEDOUT) return Error{ErrorCode::Timeout, "the request timed out"};
    if (t.downloadFailed) return Error{ErrorCode::Io, "cannot write the download file"};
    if (t.redirectRefused) {
        return Error{ErrorCode::Http, "refused a redirect that would send the request's body to another host"};
    }
    if (t.bodyTooLarge) {
        return Error{ErrorCode::Http, "the reply is larger than " + std::to_string(t.maxBodyBytes) + " bytes"};
    }
    if (t.cancelled.load() || code == CURLE_ABORTED_BY_CALLBACK) return Error{ErrorCode::Cancelled, "cancelled"};
    const std::string detail = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return Error{ErrorCode::InvalidArgument, detail};
        default: return Error{ErrorCode::Network, detail};
    }
}

}  // namespace

HttpRequest::Transfer::Transfer(const HttpRequest& r)
    : url(r.url_),
      method(r.method()),
      timeout(r.timeout_.count() > 0 ? r.timeout_ : kDefaultHttpTimeout),
      deadline(std::max(std::chrono::milliseconds(0), r.deadline_)),
      retriesOnTimeout(std::max(0, r.retriesOnTimeout_)),
      headers(r.headers_),
      postValues(r.postValues_),
      files(r.files_),
      rawBody(r.rawBody_),
      rawContentType(r.rawContentType_),
      acceptsGzip(r.acceptsGzip_),
      downloadPath(r.downloadPath_),
      maxBodyBytes(static_cast<std::uint64_t>(std::max<std::int64_t>(0, Settings::integer("http.max_body_bytes")))) {
    if (r.maxBodyBytes_ > 0) maxBodyBytes = std::min(maxBodyBytes, r.maxBodyBytes_);
    initCurlOnce();
}

HttpRequest::Transfer::~Transfer() { releaseAttempt(); }

void HttpRequest::Transfer::releaseAttempt() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    if (headerList) curl_slist_free_all(headerList);
    headerList = nullptr;
    if (mime) curl_mime_free(mime);
    mime = nullptr;
    if (downloadFile) std::fclose(downloadFile);
    downloadFile = nullptr;
    if (!downloadTemp.empty()) ::unlink(downloadTemp.c_str());
    downloadTemp.clear();
}

bool HttpRequest::Transfer::beginAttempt() {
    releaseAttempt();
    ++outcome.attempts;
    outcome.response = HttpResponse();
    outcome.error.reset();
    timedOut = false;
    redirectRefused = false;
    headerStatus = 0;
    downloadFailed = false;
    bodyTooLarge = false;
    // Nothing has moved yet, and the silence counts from now: a first progress report of zero bytes
    // must not restart it (with a stepped test clock that would push the time-out past the step).
    lastProgress = 0;
    lastActivity = timeoutNow();
    if (!firstAttemptAt) firstAttemptAt = lastActivity;
    errorBuffer[0] = '\0';

    easy = curl_easy_init();
    if (!easy) {
        outcome.error = Error{ErrorCode::Other, "cannot make an HTTP handle"};
        return false;
    }
    if (!downloadPath.empty()) {
        if (auto made = files::createDirectories(downloadPath.parent_path()); !made && downloadPath.has_parent_path()) {
            outcome.error = made.error();
            return false;
        }
        downloadTemp = downloadPath.string() + ".part-" + std::to_string(::getpid()) + "-" +
                       std::to_string(reinterpret_cast<std::uintptr_t>(this));
        downloadFile = std::fopen(downloadTemp.c_str(), "wb");
        if (!downloadFile) {
            outcome.error = Error{ErrorCode::Io, "cannot create " + downloadTemp.string()};
            downloadTemp.clear();
            return false;
        }
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (acceptsGzip) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");

    // No "Expect: 100-continue" round: the servers we talk to answer at once.
    headerList = curl_slist_append(headerList, "Expect:");
    for (const auto& [name, value] : headers) headerList = curl_slist_append(headerList, (name + ": " + value).c_str());

    if (!files.empty()) {
        mime = curl_mime_init(easy);
        for (const auto& [key, value] : postValues) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, key.c_str());
            curl_mime_data(part, value.data(), value.size());
        }
        for (const auto& file : files) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, file.key.c_str());
            curl_mime_data(part, file.bytes.data(), file.bytes.size());
            curl_mime_filename(part, file.fileName.c_str());
            curl_mime_type(part, file.contentType.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    } else if (rawBody) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rawBody->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, rawBody->data());
        if (!rawContentType.empty())
            headerList = curl_slist_append(headerList, ("Content-Type: " + rawContentType).c_str());
    } else if (!postValues.empty()) {
        formBody = encodeForm(easy, postValues);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, formBody.data());
    }
    if (method == "GET") {
        if (rawBody || !postValues.empty() || !files.empty()) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    } else if (method == "POST") {
        if (!rawBody && postValues.empty() && files.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    return true;
}

bool HttpRequest::Transfer::endAttempt(CURLcode code) {
    if (downloadFile) {
        if (std::fclose(downloadFile) != 0) downloadFailed = true;
        downloadFile = nullptr;
    }
    if (code == CURLE_OK && !downloadFailed) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        outcome.response.status = static_cast<int>(status);
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        outcome.response.url = effective ? effective : url;
        if (!downloadTemp.empty()) {
            if (auto moved = files::move(downloadTemp, downloadPath); !moved) {
                outcome.error = moved.error();
            }
            downloadTemp.clear();
        }
        releaseAttempt();
        return false;
    }
    outcome.error = errorFor(code, *this);
    releaseAttempt();
    const bool retry = outcome.error->code == ErrorCode::Timeout && outcome.attempts <= retriesOnTimeout &&
                       !shouldStop() && !pastDeadline(timeoutNow());
    if (retry) log(LogLevel::Debug, "request timed out; trying again (%d)", outcome.attempts);
    return retry;
}

HttpOutcome runBlocking(HttpRequest::Transfer& t) {
    // One multi handle per thread keeps its connections for the thread's next requests, and lets
    // the time-out and cancel checks run every few milliseconds instead of once a second.
    thread_local std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
    while (true) {
        if (t.shouldStop()) {
            t.outcome.error = Error{ErrorCode::Cancelled, "cancelled"};
            return t.outcome;
        }
        if (!t.beginAttempt()) return t.outcome;
        curl_multi_add_handle(multi.get(), t.easy);
        CURLcode result = CURLE_OK;
        bool done = false;
        while (!done) {
            int running = 0;
            curl_multi_perform(multi.get(), &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == t.easy) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (!done) curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
        }
        curl_multi_remove_handle(multi.get(), t.easy);
        if (!t.endAttempt(result)) return t.outcome;
    }
}

}  // namespace kit
