// Socket layer against a raw loopback peer: the send ring's bound, sends while connecting,
// connect results, whole receives, closing (with and without a reader) and stale handles.
#include "EngineTestSupport.h"
#include "LoopbackPeer.h"

#include "speech/engine/isp_socket.h"
#include "speech/engine/msc_errors.h"

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <thread>

namespace {

using engine_test::ClosedPort;
using engine_test::LoopbackPeer;
using engine_test::read_up_to;
using engine_test::StepTick;
using engine_test::wait_until;
using engine_test::write_all;
using namespace std::chrono_literals;

constexpr const char *k_loopback = "127.0.0.1";

std::string pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

class IspSocket : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(isp_sock_init(), MSC_OK); }
  void TearDown() override { isp_sock_fini(); }

  // A socket connected to the peer, and the peer's end of it.
  int connect_to(LoopbackPeer &peer, int *peer_fd) {
    int handle = isp_sock_open(ISP_SOCK_STREAM);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(isp_sock_connect(handle, k_loopback, peer.port(), 3000), MSC_OK);
    *peer_fd = peer.accept();
    EXPECT_GE(*peer_fd, 0);
    return handle;
  }

  static uint32_t elapsed_since(std::chrono::steady_clock::time_point start) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
};

TEST_F(IspSocket, RingHoldsBytesQueuedWhileConnectingUpToItsSize) {
  LoopbackPeer peer;
  peer.hold();
  int handle = isp_sock_open(ISP_SOCK_STREAM);
  ASSERT_GE(handle, 0);
  uint32_t sent = 99;
  EXPECT_EQ(isp_sock_send(handle, "x", 1, 0, &sent), ENOTCONN) << "open but never connected";
  EXPECT_EQ(sent, 0u);

  // Time-out 0 only starts the connect; a second call while connecting only waits.
  EXPECT_EQ(isp_sock_connect(handle, k_loopback, peer.port(), 0), MSC_ERR_TIMEOUT);
  EXPECT_EQ(isp_sock_connect(handle, k_loopback, peer.port(), 0), MSC_ERR_TIMEOUT);

  const std::string data = pattern(ISP_SOCK_RING_SIZE + 1);
  EXPECT_EQ(isp_sock_send(handle, data.data(), ISP_SOCK_RING_SIZE + 1, 0, &sent), ENOBUFS);
  EXPECT_EQ(sent, 0u);
  EXPECT_EQ(isp_sock_send(handle, data.data(), ISP_SOCK_RING_SIZE, 0, &sent), MSC_OK);
  EXPECT_EQ(sent, ISP_SOCK_RING_SIZE);
  EXPECT_EQ(isp_sock_send(handle, "y", 1, 0, &sent), ENOBUFS) << "the ring is full";

  peer.release();
  EXPECT_EQ(isp_sock_connect(handle, k_loopback, peer.port(), 5000), MSC_OK);
  EXPECT_EQ(isp_sock_connect(handle, k_loopback, peer.port(), 0), MSC_OK) << "connected: at once";
  int fd = peer.accept();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_up_to(fd, ISP_SOCK_RING_SIZE, 5s), data.substr(0, ISP_SOCK_RING_SIZE));
  EXPECT_EQ(isp_sock_send(handle, "y", 1, 0, &sent), MSC_OK) << "room again once flushed";
  EXPECT_EQ(read_up_to(fd, 1, 5s), "y");
  EXPECT_EQ(isp_sock_close(handle), MSC_OK);
}

TEST_F(IspSocket, FailedConnectsReportTheirError) {
  ClosedPort refusing;
  int handle = isp_sock_open(ISP_SOCK_STREAM);
  EXPECT_EQ(isp_sock_connect(handle, k_loopback, refusing.port(), 3000), ECONNREFUSED);
  EXPECT_EQ(isp_sock_wait(handle, ISP_SOCK_WAIT_CONNECT, 1000), ECONNREFUSED) << "and again on the next wait";
  uint32_t sent = 0;
  EXPECT_EQ(isp_sock_send(handle, "x", 1, 0, &sent), ENOTCONN);
  EXPECT_EQ(isp_sock_wait(handle, 3, 0), -1) << "no such kind";
  EXPECT_EQ(isp_sock_close(handle), MSC_OK);

  handle = isp_sock_open(ISP_SOCK_STREAM);
  EXPECT_EQ(isp_sock_connect(handle, "speech.example", 80, 1000), EINVAL) << "only dotted addresses";
  EXPECT_EQ(isp_sock_close(handle), MSC_OK);
}

TEST_F(IspSocket, WholeReceivesTellWhatArrivedOnEveryOutcome) {
  LoopbackPeer peer;
  int fd = -1;
  int handle = connect_to(peer, &fd);
  char buffer[16] = {};
  uint32_t received = 0;

  // The pieces of one request arrive apart and are gathered.
  std::thread writer([fd] {
    write_all(fd, "he");
    std::this_thread::sleep_for(100ms);
    write_all(fd, "llo");
  });
  EXPECT_EQ(isp_sock_recv(handle, buffer, 5, 3000, &received), MSC_OK);
  writer.join();
  EXPECT_EQ(std::string(buffer, received), "hello");

  // Nothing comes: a time-out after the time given.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(isp_sock_recv(handle, buffer, 5, 150, &received), MSC_ERR_TIMEOUT);
  EXPECT_EQ(received, 0u);
  EXPECT_GE(elapsed_since(start), 145u) << "the engine's tick counts whole milliseconds";

  // A time-out of 0 makes one attempt; the count tells what it got.
  write_all(fd, "xyz");
  ASSERT_EQ(isp_sock_wait(handle, ISP_SOCK_WAIT_RECV, 3000), MSC_OK);
  EXPECT_EQ(isp_sock_recv(handle, buffer, 10, 0, &received), MSC_ERR_TIMEOUT);
  EXPECT_EQ(std::string(buffer, received), "xyz");

  // Four bytes, then the peer closes: the closed socket is reported with the four bytes counted.
  write_all(fd, "abcd");
  shutdown(fd, SHUT_WR);
  EXPECT_EQ(isp_sock_recv(handle, buffer, 10, 3000, &received), ESHUTDOWN);
  EXPECT_EQ(std::string(buffer, received), "abcd");
  EXPECT_EQ(isp_sock_close(handle), MSC_OK);
}

TEST_F(IspSocket, CloseReturnsOnlyOnceQueuedBytesHaveLeft) {
  LoopbackPeer peer;
  int fd = -1;
  int handle = connect_to(peer, &fd);
  const std::string data = pattern(100000);
  uint32_t sent = 0;
  ASSERT_EQ(isp_sock_send(handle, data.data(), static_cast<uint32_t>(data.size()), 0, &sent), MSC_OK);
  EXPECT_EQ(isp_sock_close(handle), MSC_OK);
  EXPECT_EQ(read_up_to(fd, data.size(), 5s), data);
}

TEST_F(IspSocket, CloseGivesUpOnAPeerThatNeverReads) {
  LoopbackPeer peer(4096);
  int fd = -1;
  int handle = connect_to(peer, &fd);
  // Fill the kernel's buffers and then the ring, until the ring stays full.
  const std::string chunk = pattern(65536);
  int refusals = 0;
  auto start = std::chrono::steady_clock::now();
  while (refusals < 3 && elapsed_since(start) < 5000) {
    uint32_t sent = 0;
    if (isp_sock_send(handle, chunk.data(), static_cast<uint32_t>(chunk.size()), 0, &sent) == ENOBUFS) {
      ++refusals;
      std::this_thread::sleep_for(20ms);
    }
  }
  ASSERT_EQ(refusals, 3);
  // The limit is measured on the engine's tick, which the test steps.
  std::atomic<int> result{-999};
  {
    StepTick tick;
    std::thread closer([&] { result.store(_isp_sock_close(handle, 300)); });
    EXPECT_TRUE(tick.wait_for_reads(2));
    tick.step(299);
    EXPECT_TRUE(tick.wait_for_reads(2));
    EXPECT_EQ(result.load(), -999) << "still within its limit";
    tick.step(1);
    EXPECT_TRUE(wait_until([&] { return result.load() != -999; }));
    closer.join();
  }
  EXPECT_EQ(result.load(), MSC_ERR_TIMEOUT);
  EXPECT_TRUE(wait_until([&] { return isp_sock_wait(handle, ISP_SOCK_WAIT_SEND, 0) == ENOTSOCK; }))
      << "the dropped socket is freed";
}

TEST_F(IspSocket, RemovedHandlesNameNoSocket) {
  int handle = isp_sock_open(ISP_SOCK_STREAM);
  ASSERT_EQ(isp_sock_close(handle), MSC_OK);
  ASSERT_TRUE(wait_until([&] { return isp_sock_wait(handle, ISP_SOCK_WAIT_SEND, 0) == ENOTSOCK; }));
  int next = isp_sock_open(ISP_SOCK_STREAM);
  EXPECT_NE(next, handle) << "a new socket never takes a handle a late caller may still hold";
  char buffer[4];
  uint32_t count = 0;
  for (int stale : {handle, 1 << 20}) {
    EXPECT_EQ(isp_sock_send(stale, "x", 1, 0, &count), ENOTSOCK);
    EXPECT_EQ(_isp_sock_recv(stale, buffer, 4, 0, &count), ENOTSOCK);
    EXPECT_EQ(isp_sock_recv(stale, buffer, 4, 0, &count), ENOTSOCK);
    EXPECT_EQ(isp_sock_connect(stale, k_loopback, 80, 0), ENOTSOCK);
    EXPECT_EQ(isp_sock_wait(stale, ISP_SOCK_WAIT_RECV, 0), ENOTSOCK);
    EXPECT_EQ(isp_sock_linger_reset(stale), ENOTSOCK);
    EXPECT_EQ(isp_sock_close(stale), ENOTSOCK);
  }
  EXPECT_EQ(isp_sock_close(next), MSC_OK);
}

// A receiver waits on a silent peer while another thread closes the socket: the receiver wakes
// on an event that is still alive and finds no socket, whenever in its call the close comes.
TEST_F(IspSocket, ACloseFromAnotherThreadEndsAReceiveInProgress) {
  LoopbackPeer peer;
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    int fd = -1;
    int handle = connect_to(peer, &fd);
    std::atomic<bool> receiving{false};
    std::atomic<int> result{-999};
    std::thread receiver([&] {
      char buffer[8];
      uint32_t got = 0;
      receiving.store(true);
      result.store(isp_sock_recv(handle, buffer, sizeof buffer, 10000, &got));
    });
    ASSERT_TRUE(wait_until([&] { return receiving.load(); }));
    // Vary where the close lands by a short busy wait: a yield would give the processor away, and on
    // a loaded machine 3000 of them can take seconds each round.
    for (unsigned spin = random() % 3000; spin > 0; --spin) std::atomic_signal_fence(std::memory_order_seq_cst);
    EXPECT_EQ(isp_sock_close(handle), MSC_OK);
    bool ended = wait_until([&] { return result.load() != -999; });
    EXPECT_TRUE(ended) << "round " << round;
    if (!ended) write_all(fd, "unblock the receiver");
    receiver.join();
    EXPECT_EQ(result.load(), ENOTSOCK) << "round " << round;
  }
}

TEST_F(IspSocket, ShutdownClosesSocketsLeftOpen) {
  LoopbackPeer peer;
  int fd = -1;
  int handle = connect_to(peer, &fd);
  isp_sock_fini();
  EXPECT_EQ(read_up_to(fd, 1, 3s), "") << "the peer sees the connection end";
  ASSERT_EQ(isp_sock_init(), MSC_OK);
  EXPECT_EQ(isp_sock_close(handle), ENOTSOCK);
}

}  // namespace
