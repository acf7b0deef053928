#include "common/HttpStandin.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "common/Multipart.h"
#include "common/StandinServer.h"

namespace standins {
namespace {

// httplib refuses multipart bodies without the closing boundary before any route sees them, so the
// pre-routing step hides the multipart type under a header of ours and the stand-in reads the parts
// itself (Multipart.h).
constexpr const char* kHiddenTypeHeader = "X-Standin-Original-Content-Type";

// A hanging request gives up after this long even when nobody releases it, so that a forgotten
// switch cannot keep a test process alive.
constexpr std::chrono::seconds kHangLimit{60};

// The Content-Type as the client sent it, from under the hidden header when the pre-routing step moved it.
std::string clientContentType(const httplib::Request& req) {
  return req.has_header(kHiddenTypeHeader) ? req.get_header_value(kHiddenTypeHeader)
                                           : req.get_header_value("Content-Type");
}

RecordedRequest record(const std::string& service, int port, const httplib::Request& req) {
  RecordedRequest r;
  r.service = service;
  r.port = port;
  r.clientPort = req.remote_port;
  r.method = req.method;
  r.path = req.path;
  const auto q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  for (const auto& [key, value] : req.params) r.params.emplace_back(key, value);
  for (const auto& [key, file] : req.files)
    if (file.filename.empty()) r.params.emplace_back(key, file.content);
  const std::string contentType = clientContentType(req);
  for (const auto& [key, value] : req.headers) {
    if (sameHeaderName(key, kHiddenTypeHeader)) continue;  // ours, not the client's
    r.headers.emplace_back(key, sameHeaderName(key, "Content-Type") ? contentType : value);
  }
  r.body = req.body;
  const std::string boundary = multipartBoundary(contentType);
  if (!boundary.empty()) {
    r.parts = parseMultipart(req.body, boundary);
    for (const FormPart& part : r.parts)
      if (part.fileName.empty()) r.params.emplace_back(part.name, part.content);
  }
  return r;
}

// Fault::Huge and its kin: the body's size when the switch names none, and the piece made at a time.
constexpr std::uint64_t kHugeBodyBytes = 1ull << 30;
constexpr std::uint64_t kHugePieceBytes = 1 << 20;

}  // namespace

// Held by the routes' reply makers, which belong to a class of external linkage.
namespace httpstandin_detail {

// gzip made as the body is sent, a piece at a time.
class GzipPacker {
 public:
  GzipPacker() { deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY); }
  ~GzipPacker() { deflateEnd(&stream_); }
  GzipPacker(const GzipPacker&) = delete;
  GzipPacker& operator=(const GzipPacker&) = delete;

  // What `piece` packs to so far; `last` ends the stream.
  std::string pack(const std::string& piece, bool last) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream_.avail_in = static_cast<uInt>(piece.size());
    std::string out;
    char buffer[16384];
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof buffer;
      deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream_.avail_out);
    } while (stream_.avail_out == 0);
    return out;
  }

 private:
  z_stream stream_{};
};

}  // namespace httpstandin_detail

struct HttpStandin::Impl {
  std::string name;
  RequestLog& log;
  Misbehaviours& misbehaviours;
  StandinServer server;
  std::thread thread;
  int port = -1;
  std::atomic<bool> stopping{false};

  Impl(std::string n, RequestLog& l, Misbehaviours& m) : name(std::move(n)), log(l), misbehaviours(m) {}

  httplib::Server::Handler wrap(RouteHandler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
      serve(req, res, handler);
    };
  }

  void serve(const httplib::Request& req, httplib::Response& res, const RouteHandler& handler) {
    RecordedRequest recorded = record(name, port, req);
    std::vector<FormPart> parts = recorded.parts;
    log.addInFlight(std::move(recorded));
    // Answered once the route (or the fault in its place) has made its reply, whichever way it returns.
    const std::unique_ptr<RequestLog, void (*)(RequestLog*)> answering(&log, [](RequestLog* l) { l->answered(); });
    const Misbehaviour m = misbehaviours.take(req.path);
    RouteContext context{m.fault, req.get_header_value("Host"), name, clientContentType(req), std::move(parts)};
    if (context.host.empty()) context.host = "127.0.0.1:" + std::to_string(port);
    switch (m.fault) {
      case Fault::Delay:
        std::this_thread::sleep_for(m.delay);
        break;
      case Fault::Hold:
        misbehaviours.hold(m, kHangLimit, stopping);
        break;
      case Fault::Hang:
        misbehaviours.hold(m, kHangLimit, stopping);
        res.status = 503;
        res.set_content("released", "text/plain");
        return;
      case Fault::Drop:
        StandinServer::dropCurrentConnection();
        return;
      case Fault::Swallow:
        StandinServer::resetCurrentConnection();
        return;
      case Fault::NotXml:
        res.set_content("<html><body>Service temporarily unavailable", "text/html");
        return;
      case Fault::EmptyBody:
        res.status = 200;
        res.set_content("", "text/xml");
        return;
      case Fault::Status:
        res.status = m.status;
        if (m.body.empty())
          res.set_content("status " + std::to_string(m.status), "text/plain");
        else
          res.set_content(m.body, m.type.empty() ? "application/json" : m.type);
        return;
      case Fault::Redirect:
        res.status = m.status;
        res.set_header("Location", m.location + req.target);
        res.set_content("moved", "text/plain");
        return;
      default:
        break;
    }
    handler(req, res, context);
    if (m.fault == Fault::Rewrite) rewrite(res, m.body);
    if (m.fault == Fault::CloseEarly) cutShort(res);
    if (m.fault == Fault::Delay || m.fault == Fault::Hold) watchDelivery(res);
    if (m.fault == Fault::Trickle) trickle(res, m.delay, m.partBytes);
    if (m.fault == Fault::Huge || m.fault == Fault::HugeChunked || m.fault == Fault::GzipBomb)
      hugeBody(res, m.fault, m.partBytes < 0 ? kHugeBodyBytes : static_cast<std::uint64_t>(m.partBytes));
  }

  // The route's reply with a body far larger than it, made piece by piece as the client takes it
  // (never held whole): plain with its length, plain in chunks, or packed with gzip in chunks. Ends
  // early when the client goes or the server stops.
  void hugeBody(httplib::Response& res, Fault fault, std::uint64_t total) {
    const std::string type = res.get_header_value("Content-Type").empty() ? "application/octet-stream"
                                                                          : res.get_header_value("Content-Type");
    res.body.clear();
    auto sent = std::make_shared<std::uint64_t>(0);
    // The next piece of the unpacked body, empty at its end.
    auto nextPiece = [sent, total] {
      const std::uint64_t size = std::min<std::uint64_t>(kHugePieceBytes, total - *sent);
      *sent += size;
      return std::string(static_cast<std::size_t>(size), 'x');
    };
    if (fault == Fault::Huge) {
      res.set_content_provider(static_cast<std::size_t>(total), type,
                               [nextPiece, this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 const std::string piece = nextPiece();
                                 return !stopping.load() && sink.write(piece.data(), piece.size());
                               });
      return;
    }
    if (fault == Fault::HugeChunked) {
      res.set_chunked_content_provider(type, [nextPiece, this](std::size_t, httplib::DataSink& sink) {
        const std::string piece = nextPiece();
        if (piece.empty()) {
          sink.done();
          return true;
        }
        return !stopping.load() && sink.write(piece.data(), piece.size());
      });
      return;
    }
    res.set_header("Content-Encoding", "gzip");
    auto packer = std::make_shared<httpstandin_detail::GzipPacker>();
    res.set_chunked_content_provider(type, [nextPiece, packer, this](std::size_t, httplib::DataSink& sink) {
      const std::string piece = nextPiece();
      const std::string packed = packer->pack(piece, piece.empty());
      if (stopping.load() || (!packed.empty() && !sink.write(packed.data(), packed.size()))) return false;
      if (piece.empty()) sink.done();
      return true;
    });
  }

  // The whole body announced, then sent a byte at a time: a client that only counts silence
  // never gives up on it. Ends early when the client goes or the server stops.
  void trickle(httplib::Response& res, std::chrono::milliseconds pause, long paddedTo) {
    auto body = std::make_shared<std::string>(res.body);
    if (paddedTo > 0 && body->size() < static_cast<std::size_t>(paddedTo))
      body->resize(static_cast<std::size_t>(paddedTo), ' ');
    const std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    res.set_content_provider(body->size(), type.empty() ? "text/plain" : type,
                             [body, pause, this](size_t offset, size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(pause);
                               if (stopping.load()) return false;
                               return sink.write(body->data() + offset, 1);
                             });
  }

  // Sends the body in two halves with a pause between them: a client that gave up while the
  // answer was delayed has closed its connection, so its reset arrives in the pause and the
  // second half fails. The log counts which answers reached a waiting client.
  void watchDelivery(httplib::Response& res) {
    auto body = std::make_shared<std::string>(res.body);
    const std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    res.set_content_provider(body->size(), type.empty() ? "text/plain" : type,
                             [body, this](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset != 0) return true;
                               const size_t half = body->size() / 2;
                               bool ok = sink.write(body->data(), half);
                               std::this_thread::sleep_for(std::chrono::milliseconds(30));
                               ok = ok && sink.write(body->data() + half, body->size() - half);
                               log.noteDelayedAnswer(ok);
                               return ok;
                             });
  }

  // The page with `added` put in before its "</body>", or at its end.
  static void rewrite(httplib::Response& res, const std::string& added) {
    const std::size_t end = res.body.rfind("</body>");
    res.body.insert(end == std::string::npos ? res.body.size() : end, added);
  }

  // Announces the whole body but sends only its first half, then the connection is dropped.
  static void cutShort(httplib::Response& res) {
    auto body = std::make_shared<std::string>(res.body);
    const std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    const size_t full = std::max<size_t>(body->size(), 2);
    res.set_content_provider(full, type.empty() ? "text/plain" : type,
                             [body](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0 && body->size() >= 2) sink.write(body->data(), body->size() / 2);
                               return false;  // abort: httplib closes the connection
                             });
  }
};

HttpStandin::HttpStandin(std::string serviceName, RequestLog& log, Misbehaviours& misbehaviours)
    : impl_(std::make_unique<Impl>(std::move(serviceName), log, misbehaviours)) {}

HttpStandin::~HttpStandin() { stop(); }

void HttpStandin::get(const std::string& pattern, RouteHandler handler) {
  impl_->server.Get(pattern, impl_->wrap(std::move(handler)));
}

void HttpStandin::post(const std::string& pattern, RouteHandler handler) {
  impl_->server.Post(pattern, impl_->wrap(std::move(handler)));
}

void HttpStandin::setKeepAlive(std::chrono::milliseconds keepAlive) { impl_->server.setKeepAlive(keepAlive); }

int HttpStandin::start(int port) {
  auto notFound = [](const httplib::Request&, httplib::Response& res, const RouteContext&) {
    res.status = 404;
    res.set_content("not found", "text/plain");
  };
  // Who serves here and what reached it, for programs outside this process: scripts/run.sh knows a
  // stand-in already serving by its name, and a tour shows what a share sent. Not recorded.
  impl_->server.Get("/standin/service", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(impl_->name + "\n", "text/plain");
  });
  impl_->server.Get("/standin/requests", [this](const httplib::Request&, httplib::Response& res) {
    std::string lines;
    for (const RecordedRequest& r : impl_->log.all())
      lines += r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + "\n";
    res.set_content(lines, "text/plain; charset=utf-8");
  });
  // Unknown paths are recorded too (registered last, so the real routes win).
  impl_->server.Get(".*", impl_->wrap(notFound));
  impl_->server.Post(".*", impl_->wrap(notFound));
  impl_->server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    const std::string type = req.get_header_value("Content-Type");
    if (!multipartBoundary(type).empty()) {
      // The request object is the server's own, mutable one; only this view of it is const.
      auto& editable = const_cast<httplib::Request&>(req);
      editable.set_header(kHiddenTypeHeader, type);
      auto [first, last] = editable.headers.equal_range("Content-Type");  // the map ignores case
      for (auto it = first; it != last; ++it) it->second = "application/octet-stream";
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (port == 0) {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  } else {
    impl_->port = impl_->server.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (impl_->port < 0) return -1;
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // httplib's stop() does nothing until the server runs, so a stop right after start would leave
  // the thread in accept() for ever: return only once it runs.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl_->server.is_running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl_->port;
}

void HttpStandin::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->misbehaviours.releaseAll();
  impl_->server.closeConnections();
  impl_->server.stop();
  impl_->thread.join();
}

int HttpStandin::port() const { return impl_->port; }

const std::string& HttpStandin::serviceName() const { return impl_->name; }

}  // namespace standins
