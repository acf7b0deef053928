#include "kit/http/CurlExchange.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace kit::httpmodule {
namespace {

size_t onBody(char* data, size_t size, size_t count, void* user) {
  return static_cast<CurlExchange*>(user)->takeBody(data, size * count);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  return static_cast<CurlExchange*>(user)->takeHeader(data, size * count);
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded) {
  return static_cast<CurlExchange*>(user)->progress(downloaded, uploadTotal, uploaded) ? 0 : 1;
}

// libcurl reports here what it wrote to the connection (its verbose trace, which we keep to ourselves).
int onTrace(CURL*, curl_infotype type, char* data, size_t bytes, void* user) {
  if (type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT)
    static_cast<CurlExchange*>(user)->noteWritten(data, bytes, type == CURLINFO_HEADER_OUT);
  return 0;
}

// Scheme, host and port of `url` read relative to `base` (empty when either cannot be read).
std::string originOf(const std::string& base, const std::string& url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> parts(curl_url(), curl_url_cleanup);
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
  if (!url.empty() && curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl_url_get(parts.get(), part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) return {};
    origin += text;
    origin += '|';
    curl_free(text);
  }
  // Host names ignore case.
  std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
  return origin;
}

bool isLocation(const std::string& name) {
  static constexpr std::string_view kLocation = "location";
  return name.size() == kLocation.size() && std::equal(name.begin(), name.end(), kLocation.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

bool sendsBody(const Exchange& e) { return e.rawBody || !e.postValues.empty() || !e.files.empty(); }

// The methods HTTP defines as idempotent: sent twice, they do what sending once does. Every other
// method (POST, PATCH, anything custom) may post, log in or upload once per sending.
bool isIdempotent(const std::string& method) {
  for (const char* m : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"})
    if (method == m) return true;
  return false;
}

// A redirect answering a POST (or PUT, DELETE, ...) is followed only where the caller asked: curl
// would fetch the new address with a GET, whose answer reads as the post's.
bool followsRedirects(const Exchange& e) {
  return e.method == "GET" || e.method == "HEAD" || e.followsRedirectAfterPost;
}

// What curl follows: a 3xx other than 304 that names where to go.
bool isRedirect(const Reply& reply) {
  if (reply.status < 300 || reply.status > 399 || reply.status == 304) return false;
  return std::any_of(reply.headers.begin(), reply.headers.end(), [](const auto& h) { return isLocation(h.first); });
}

std::string encodeForm(CURL* easy, const Fields& fields) {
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

}  // namespace

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlExchange::CurlExchange(std::shared_ptr<Exchange> exchange, Host& host)
    : exchange_(std::move(exchange)), host_(host) {
  initCurlOnce();
}

CurlExchange::~CurlExchange() { releaseAttempt(); }

std::chrono::milliseconds CurlExchange::untilDue(std::chrono::steady_clock::time_point now) const {
  using std::chrono::milliseconds;
  auto due = std::chrono::steady_clock::time_point::max();
  // inTime() gives up once the silence is longer than the time-out: a millisecond past it.
  if (exchange_->timeout.count() > 0) due = lastActivity_ + exchange_->timeout + milliseconds(1);
  if (exchange_->deadline.count() > 0 && firstAttemptAt_) due = std::min(due, *firstAttemptAt_ + exchange_->deadline);
  if (due == std::chrono::steady_clock::time_point::max()) return milliseconds::max();
  if (due <= now) return milliseconds(0);
  // Rounded up: woken a little early, the thread would find nothing due and sleep again.
  return std::chrono::ceil<milliseconds>(due - now);
}

bool CurlExchange::pastDeadline(std::chrono::steady_clock::time_point now) const {
  return exchange_->deadline.count() > 0 && firstAttemptAt_ && now - *firstAttemptAt_ >= exchange_->deadline;
}

size_t CurlExchange::takeBody(const char* data, size_t bytes) {
  // Counted after gzip is undone, in memory and on disk alike: a small packed reply must not unpack
  // into all the memory, nor an endless one fill the disk.
  if (bodyBytes_ + bytes > exchange_->maxBodyBytes) {
    bodyTooLarge_ = true;
    return 0;  // makes curl stop with a write error
  }
  bodyBytes_ += bytes;
  if (downloadFile_) {
    if (std::fwrite(data, 1, bytes, downloadFile_) != bytes) {
      downloadFailed_ = true;
      return 0;  // makes curl stop with a write error
    }
    return bytes;
  }
  exchange_->outcome.reply.body.append(data, bytes);
  return bytes;
}

// A 307 or 308 makes curl send the body again to the new address: to another origin that would
// hand the body (and any token in it) to a server the caller never chose.
bool CurlExchange::repeatsBodyElsewhere(const std::string& location) const {
  if (!sendsBody(*exchange_) || (headerStatus_ != 307 && headerStatus_ != 308)) return false;
  const std::string from = originOf(exchange_->url, {});
  return from.empty() || originOf(exchange_->url, location) != from;
}

// A request that stays on its origin (its address carries a credential) follows no redirect elsewhere.
bool CurlExchange::leavesOrigin(const std::string& location) const {
  if (!exchange_->staysOnOrigin || headerStatus_ < 300 || headerStatus_ > 399 || headerStatus_ == 304) return false;
  const std::string from = originOf(exchange_->url, {});
  return from.empty() || originOf(exchange_->url, location) != from;
}

size_t CurlExchange::takeHeader(const char* data, size_t bytes) {
  std::string line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  Fields& headers = exchange_->outcome.reply.headers;
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a redirect or a 100 Continue) starts a new set of headers.
    headers.clear();
    const size_t space = line.find(' ');
    headerStatus_ = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    return bytes;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return bytes;
  size_t valueStart = colon + 1;
  while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) ++valueStart;
  std::string name = line.substr(0, colon);
  std::string value = line.substr(valueStart);
  if (isLocation(name) && followsRedirects(*exchange_) && (repeatsBodyElsewhere(value) || leavesOrigin(value))) {
    redirectRefused_ = true;
    return 0;  // makes curl stop before it follows
  }
  headers.emplace_back(std::move(name), std::move(value));
  return bytes;
}

// The slowest a transfer may move and still count as moving: a reply trickled a byte a second is as
// good as silent to its user, and without this bound it would hold a spinner until the deadline.
constexpr curl_off_t kSlowestBytesPerSecond = 128;

// Also the time-out clock: the time-out counts from the last time the transfer made progress, so a
// long download that keeps flowing is not cut off. Progress is a time-out window's worth of bytes at
// the slowest rate allowed, moved either way since the last progress: a transfer slower than that
// over a whole window is given up when the window ends, as a silent one is.
bool CurlExchange::progress(curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded) {
  Exchange& e = *exchange_;
  if (e.shouldStop()) return false;
  if (uploadTotal > 0) e.bytesToSend = static_cast<std::int64_t>(uploadTotal);
  e.bytesSent = static_cast<std::int64_t>(uploaded);
  if (!inTime(downloaded + uploaded)) return false;
  // Told once they are timed against the clock: whoever steps the time-out clock after seeing them
  // knows they counted before the step.
  e.bytesReceived = static_cast<std::int64_t>(downloaded);
  return true;
}

// libcurl calls progress() as it sees fit (while nothing moves, maybe once a second of real time),
// and the time-out clock may be a test's, stepped at any moment: the network thread times each
// attempt itself at each of its passes, on the bytes libcurl has counted so far.
bool CurlExchange::stillInTime() {
  curl_off_t downloaded = 0;
  curl_off_t uploaded = 0;
  curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
  curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  return inTime(downloaded + uploaded);
}

// `moved`: the bytes moved either way so far. False, with the attempt timed out, once the request is
// past its deadline or the attempt's silence past its time-out.
bool CurlExchange::inTime(curl_off_t moved) {
  const Exchange& e = *exchange_;
  const auto now = host_.now();
  if (pastDeadline(now)) {
    timedOut_ = true;
    return false;
  }
  const curl_off_t progressBytes = std::max<curl_off_t>(1, kSlowestBytesPerSecond * e.timeout.count() / 1000);
  if (moved - lastProgress_ >= progressBytes) {
    lastProgress_ = moved;
    lastActivity_ = now;
  } else if (now - lastActivity_ > e.timeout) {
    timedOut_ = true;
    return false;
  }
  return true;
}

// The blank line that ends a request's head.
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr int kHeadEndBytes = static_cast<int>(kHeadEnd.size());

void CurlExchange::noteWritten(const char* data, size_t bytes, bool startsHead) {
  // A head written after a whole head belongs to the next request (a followed redirect's).
  if (startsHead && headEndMatched_ == kHeadEndBytes) {
    headEndMatched_ = 0;
    bodyWritten_ = 0;
  }
  for (size_t i = 0; i < bytes; ++i) {
    if (headEndMatched_ == kHeadEndBytes) {
      bodyWritten_ += static_cast<curl_off_t>(bytes - i);
      return;
    }
    if (data[i] == kHeadEnd[headEndMatched_])
      ++headEndMatched_;
    else
      headEndMatched_ = data[i] == '\r' ? 1 : 0;
  }
}

// The request's last byte reached the connection: its head whole and as much body as it announced.
bool CurlExchange::writtenWhole() const {
  if (headEndMatched_ != kHeadEndBytes) return false;
  curl_off_t bodySize = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &bodySize);
  return bodySize <= 0 || bodyWritten_ >= bodySize;
}

// Whether the attempt was ended by us rather than by the server or the network: cancelled, a
// redirect refused, a reply past its bound, a download file that could not be written.
bool CurlExchange::endedByUs(CURLcode code) const {
  return exchange_->cancelled.load() || downloadFailed_ || redirectRefused_ || bodyTooLarge_ ||
         (code == CURLE_ABORTED_BY_CALLBACK && !timedOut_);
}

// A reply cut off at its bound was an answer begun: the server had the request and acted on it.
// For a request sent whole that a second sending could repeat (a post, or one marked sent once)
// that is the outcome of any other ending we cannot read, unanswered; an idempotent request's
// oversized reply is a bad reply, which its caller may ask for again.
bool CurlExchange::cutOffAfterActing() const {
  return bodyTooLarge_ && (!isIdempotent(exchange_->method) || exchange_->sentOnce) && writtenWhole();
}

Error CurlExchange::errorFor(CURLcode code) const {
  const bool timedOut = timedOut_ || code == CURLE_OPERATION_TIMEDOUT;
  const std::string detail = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
  // Once the request's last byte went, whatever libcurl reports (silence, a reset, junk, a reply
  // with no status line or an encoding it cannot undo) leaves one thing known: the server may have
  // acted on it. Each is the same outcome, so that no caller tells one of them as a plain failure
  // whose retry would post twice.
  if (!endedByUs(code) && writtenWhole()) {
    return Error{ErrorCode::Unanswered, timedOut ? "the request was sent and its answer did not come in time"
                                                 : "the request was sent and no sound answer came (" + detail + ")"};
  }
  if (cutOffAfterActing()) {
    return Error{ErrorCode::Unanswered, "the request was sent and its reply, larger than " +
                                            std::to_string(exchange_->maxBodyBytes) + " bytes, was cut off"};
  }
  if (timedOut) return Error{ErrorCode::Timeout, "the request timed out"};
  if (downloadFailed_) return Error{ErrorCode::Io, "cannot write the download file"};
  if (redirectRefused_) {
    return Error{ErrorCode::Http, exchange_->staysOnOrigin
                                      ? "refused a redirect to another origin"
                                      : "refused a redirect that would send the request's body to another host"};
  }
  if (bodyTooLarge_) {
    return Error{ErrorCode::Http, "the reply is larger than " + std::to_string(exchange_->maxBodyBytes) + " bytes"};
  }
  if (exchange_->cancelled.load() || code == CURLE_ABORTED_BY_CALLBACK) {
    return Error{ErrorCode::Cancelled, "cancelled"};
  }
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Error{ErrorCode::InvalidArgument, detail};
    default:
      return Error{ErrorCode::Network, detail};
  }
}

void CurlExchange::releaseAttempt() {
  if (easy_) curl_easy_cleanup(easy_);
  easy_ = nullptr;
  if (headerList_) curl_slist_free_all(headerList_);
  headerList_ = nullptr;
  if (mime_) curl_mime_free(mime_);
  mime_ = nullptr;
  if (downloadFile_) std::fclose(downloadFile_);
  downloadFile_ = nullptr;
  if (!downloadTemp_.empty()) ::unlink(downloadTemp_.c_str());
  downloadTemp_.clear();
}

bool CurlExchange::openDownload() {
  const std::filesystem::path& path = exchange_->downloadPath;
  if (auto made = host_.makeFolder(path.parent_path()); !made && path.has_parent_path()) {
    exchange_->outcome.error = made.error();
    return false;
  }
  // Named with this process, so that a later launch removes the file of one that ended while
  // downloading (kit::files::removeLeftoverDownloads reads the name).
  downloadTemp_ = path.string() + ".part-" + std::to_string(::getpid()) + "-" +
                  std::to_string(reinterpret_cast<std::uintptr_t>(this));
  // The user's alone, as every file the app keeps (a download is often a picture of theirs).
  const int fd = ::open(downloadTemp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  downloadFile_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!downloadFile_ && fd >= 0) ::close(fd);
  if (!downloadFile_) {
    exchange_->outcome.error = Error{ErrorCode::Io, "cannot create " + downloadTemp_.string()};
    downloadTemp_.clear();
    return false;
  }
  return true;
}

bool CurlExchange::beginAttempt() {
  releaseAttempt();
  Exchange& e = *exchange_;
  ++e.outcome.attempts;
  e.outcome.reply = Reply();
  e.outcome.error.reset();
  timedOut_ = false;
  redirectRefused_ = false;
  headerStatus_ = 0;
  headEndMatched_ = 0;
  bodyWritten_ = 0;
  downloadFailed_ = false;
  bodyTooLarge_ = false;
  bodyBytes_ = 0;
  // Nothing has moved yet, and the silence counts from now: a first progress report of zero bytes
  // must not restart it (with a stepped test clock that would push the time-out past the step).
  lastProgress_ = 0;
  e.bytesReceived = 0;
  lastActivity_ = host_.now();
  if (!firstAttemptAt_) firstAttemptAt_ = lastActivity_;
  errorBuffer_[0] = '\0';

  easy_ = curl_easy_init();
  if (!easy_) {
    e.outcome.error = Error{ErrorCode::Other, "cannot make an HTTP handle"};
    return false;
  }
  if (!e.downloadPath.empty() && !openDownload()) return false;
  curl_easy_setopt(easy_, CURLOPT_URL, e.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, followsRedirects(e) ? 1L : 0L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(e.timeout.count()));
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  // The trace tells what of the request was written, so that one unanswered after its last byte
  // is told apart from one that never went whole (nothing else is traced or printed).
  curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, onTrace);
  curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
  if (e.acceptsGzip) curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");

  // No "Expect: 100-continue" round: the servers we talk to answer at once.
  headerList_ = curl_slist_append(headerList_, "Expect:");
  for (const auto& [name, value] : e.headers)
    headerList_ = curl_slist_append(headerList_, (name + ": " + value).c_str());
  setBody();
  setMethod();
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  // libcurl sends a request again on a new connection when the kept-alive one it reused closes
  // unanswered, taking the silence for a connection the server had already let go. A server or
  // proxy that took the request and then lost the connection has acted on it, though: a second
  // sending posts twice. On a new connection libcurl never sends again, so a request that is not
  // idempotent goes on one and fails instead (the connection is kept afterwards for the GETs), as
  // does one its caller wants sent once (a GET that logs in).
  if (!isIdempotent(e.method) || e.sentOnce) curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
  return true;
}

void CurlExchange::setBody() {
  const Exchange& e = *exchange_;
  if (!e.files.empty()) {
    mime_ = curl_mime_init(easy_);
    for (const auto& [key, value] : e.postValues) {
      curl_mimepart* part = curl_mime_addpart(mime_);
      curl_mime_name(part, key.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    for (const auto& file : e.files) {
      curl_mimepart* part = curl_mime_addpart(mime_);
      curl_mime_name(part, file.key.c_str());
      curl_mime_data(part, file.bytes.data(), file.bytes.size());
      curl_mime_filename(part, file.fileName.c_str());
      curl_mime_type(part, file.contentType.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_MIMEPOST, mime_);
  } else if (e.rawBody) {
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e.rawBody->size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, e.rawBody->data());
    if (!e.rawContentType.empty())
      headerList_ = curl_slist_append(headerList_, ("Content-Type: " + e.rawContentType).c_str());
  } else if (!e.postValues.empty()) {
    formBody_ = encodeForm(easy_, e.postValues);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody_.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, formBody_.data());
  }
}

void CurlExchange::setMethod() {
  const Exchange& e = *exchange_;
  if (e.method == "GET") {
    if (sendsBody(e)) curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "GET");
  } else if (e.method == "POST") {
    if (!sendsBody(e)) {
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, 0L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, "");
    }
  } else if (e.method == "HEAD") {
    curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, e.method.c_str());
  }
}

bool CurlExchange::endAttempt(CURLcode code) {
  Exchange& e = *exchange_;
  if (downloadFile_) {
    if (std::fclose(downloadFile_) != 0) downloadFailed_ = true;
    downloadFile_ = nullptr;
  }
  if (code == CURLE_OK && !downloadFailed_) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    e.outcome.reply.status = static_cast<int>(status);
    char* effective = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    e.outcome.reply.url = effective ? effective : e.url;
    if (!followsRedirects(e) && isRedirect(e.outcome.reply)) {
      e.outcome.error = Error{ErrorCode::Http, "the " + e.method + " was answered with a redirect (" +
                                                   std::to_string(status) + "), which is not followed"};
    } else if (!downloadTemp_.empty()) {
      if (auto moved = host_.moveFile(downloadTemp_, e.downloadPath); !moved) e.outcome.error = moved.error();
      downloadTemp_.clear();
    }
    releaseAttempt();
    return false;
  }
  e.outcome.error = errorFor(code);
  releaseAttempt();
  // A time-out is tried again only where a second sending cannot do twice what the first did: an
  // idempotent request, or one that never went whole.
  const ErrorCode failed = e.outcome.error->code;
  const bool timedOut = (timedOut_ || code == CURLE_OPERATION_TIMEDOUT) &&
                        (failed == ErrorCode::Timeout || failed == ErrorCode::Unanswered);
  const bool safeToSendAgain = failed == ErrorCode::Timeout || isIdempotent(e.method);
  const bool retry = timedOut && safeToSendAgain && e.outcome.attempts <= e.retriesOnTimeout && !e.shouldStop() &&
                     !pastDeadline(host_.now());
  if (retry) host_.logDebug("request timed out; trying again (" + std::to_string(e.outcome.attempts) + ")");
  return retry;
}

}  // namespace kit::httpmodule
