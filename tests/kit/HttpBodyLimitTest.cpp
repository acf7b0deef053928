// The reply-size limit of HTTP requests ("http.max_body_bytes"): a body, kept in memory or written to
// a download file, that passes it, plainly or once unpacked from gzip, fails as a bad reply instead
// of taking the memory or the disk.

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <memory>

#include "common/HttpStandin.h"
#include "kit/Files.h"
#include "kit/HttpRequest.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "support/LogCapture.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

constexpr std::size_t kLimit = 64 * 1024;

std::string gzipped(const std::string& text) {
  std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class HttpBodyLimitTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    testsupport::KitTest::SetUp();
    kit::Settings::setOverride("http.max_body_bytes", std::to_string(kLimit));
    // /plain/N answers N bytes; /gzip/N answers N bytes packed with gzip.
    server_.get(R"(/plain/(\d+))",
                [](const httplib::Request& req, httplib::Response& res, const standins::RouteContext&) {
                  res.set_content(std::string(std::stoul(req.matches[1]), 'p'), "text/plain");
                });
    server_.get(R"(/gzip/(\d+))",
                [](const httplib::Request& req, httplib::Response& res, const standins::RouteContext&) {
                  res.set_header("Content-Encoding", "gzip");
                  res.set_content(gzipped(std::string(std::stoul(req.matches[1]), 'z')), "text/plain");
                });
    // /chunked/N answers N bytes without a length, a piece at a time.
    server_.get(R"(/chunked/(\d+))",
                [](const httplib::Request& req, httplib::Response& res, const standins::RouteContext&) {
                  const std::size_t total = std::stoul(req.matches[1]);
                  res.set_chunked_content_provider("text/plain", [total](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= total) {
                      sink.done();
                      return true;
                    }
                    const std::string piece(std::min<std::size_t>(16 * 1024, total - offset), 'c');
                    return sink.write(piece.data(), piece.size());
                  });
                });
    port_ = server_.start(0);
    ASSERT_GT(port_, 0);
  }

  // Runs a request to `path` to its end; null when it did not end in time.
  std::shared_ptr<kit::HttpRequest> fetch(const std::string& path, const std::filesystem::path& download = {}) {
    auto request = kit::HttpRequest::create("http://127.0.0.1:" + std::to_string(port_) + path);
    if (!download.empty()) request->setDownloadDestination(download);
    auto done = std::make_shared<bool>(false);
    request->onFinished = [done](kit::HttpRequest&) { *done = true; };
    request->onFailed = [done](kit::HttpRequest&) { *done = true; };
    request->start(guard_);
    if (!testsupport::spinUntil([&] { return *done; })) return nullptr;
    return request;
  }

  standins::RequestLog log_;
  standins::Misbehaviours misbehaviours_;
  standins::HttpStandin server_{"limit", log_, misbehaviours_};
  int port_ = 0;
  kit::LifeGuard guard_;
};

TEST_F(HttpBodyLimitTest, BodiesUpToTheLimitArriveLargerOnesFailAsBadReplies) {
  struct Case {
    std::string path;
    bool fits;
  };
  const Case cases[] = {
      {"/plain/" + std::to_string(kLimit), true},
      {"/plain/" + std::to_string(kLimit + 1), false},
      {"/gzip/" + std::to_string(kLimit), true},
      // Packed to a few hundred bytes, over the limit once unpacked.
      {"/gzip/" + std::to_string(64 * kLimit), false},
  };
  for (const Case& c : cases) {
    auto request = fetch(c.path);
    ASSERT_TRUE(request) << c.path;
    if (c.fits) {
      EXPECT_FALSE(request->error()) << c.path;
      EXPECT_EQ(request->responseData().size(), kLimit) << c.path;
    } else {
      ASSERT_TRUE(request->error()) << c.path;
      EXPECT_EQ(request->error()->code, kit::ErrorCode::Http) << c.path;
      EXPECT_LE(request->responseData().size(), kLimit) << c.path;
    }
  }
}

// A download is bounded as a body in memory is: past the limit (plain, sent without a length, or
// packed small) it is cut off and fails, and neither its file nor its partial file stays.
TEST_F(HttpBodyLimitTest, DownloadsPastTheLimitAreCutOffAndLeaveNoFile) {
  const auto folder = kit::Paths::tmp() / "downloads";
  struct Case {
    std::string path;
    bool fits;
  };
  const Case cases[] = {
      {"/plain/" + std::to_string(kLimit), true},
      {"/plain/" + std::to_string(64 * kLimit), false},
      {"/chunked/" + std::to_string(64 * kLimit), false},
      {"/gzip/" + std::to_string(64 * kLimit), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto target = folder / "picture";
    auto request = fetch(c.path, target);
    ASSERT_TRUE(request);
    if (c.fits) {
      EXPECT_FALSE(request->error());
      EXPECT_EQ(kit::files::size(target).value_or(0), kLimit);
      ASSERT_TRUE(kit::files::remove(target));
      continue;
    }
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, kit::ErrorCode::Http) << request->error()->describe();
    EXPECT_EQ(kit::files::list(folder).value_or(std::vector<std::string>{"unreadable"}), std::vector<std::string>{});
  }
}

// A limit that no reply could meet (zero, negative) is refused with a warning and the default kept:
// replies keep arriving instead of every request failing.
TEST_F(HttpBodyLimitTest, ALimitThatCannotWorkIsRefusedAndTheDefaultKept) {
  for (const char* value : {"0", "-1"}) {
    SCOPED_TRACE(value);
    kit::Settings::setOverride("http.max_body_bytes", value);
    testsupport::LogCapture logged;
    auto request = fetch("/plain/100");
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->error());
    EXPECT_EQ(request->responseData().size(), 100u);
    const std::string warning = std::string("http.max_body_bytes ") + value + " cannot work";
    EXPECT_TRUE(testsupport::spinUntil([&] { return logged.contains(warning); })) << logged.text();
  }
}

}  // namespace
