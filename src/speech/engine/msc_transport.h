// Transport: the engine's connection to one server over a socket of the socket layer, with its
// time-out, its connect state and the state of a partly received reply. Connecting races up to
// three staggered attempts; a reply is received in slices of at most 200 ms, its head in blocks
// and its body by its length header. A block may run past the head into the body, and past the
// body into the next reply: those bytes are kept for the next receive, so pipelined replies stay
// apart on a kept-alive connection.
// Threads: none of its own. Connect, connect checks and disconnect may come from a session's
// worker threads and the caller's thread; a send may come from one thread while another
// receives (an upload from the caller's thread while the worker waits for a reply), and a
// disconnect from a third. The stop flag is written by the thread that ends a session and read
// by the loops here.
// Locking: the transport lock (waits of 15000 ms) guards every field but the atomics. Connect and
// connect checks hold it throughout; disconnect holds it only to take the socket out, and
// drains and closes it after letting go. Sending and receiving read the socket and the reply
// state under the lock, then do their I/O without it; a receive stores its reply state back only
// while the connection it started on is still the transport's (the connection count is
// unchanged), so a disconnect from another thread is never undone by a late receiver.
#pragma once

#include "speech/engine/isp_platform.h"

#include <atomic>
#include <cstdint>
#include <string>

constexpr int TRANSPORT_NO_SOCKET = -1;
constexpr int TRANSPORT_CONNECT_ATTEMPTS = 3;
constexpr uint32_t TRANSPORT_CONNECT_SPACING_MS = 3000;  // between two staggered attempts
constexpr uint32_t TRANSPORT_RECEIVE_SLICE_MS = 200;     // longest wait of one recv_message

struct transport {
  int socket;                     // socket-layer handle, TRANSPORT_NO_SOCKET when none
  std::atomic<uint32_t> timeout;  // ms: connecting, and one exchange; set by the exchange's thread
  int connected;
  int expecting_head;     // 1 while the next bytes belong to a reply head
  uint32_t content_left;  // bytes of the current reply body still to come
  std::string carried;    // read past the end of a reply: the start of what follows it
  std::atomic<int> stop;  // set by another thread: connect and receive give up
  uint32_t connect_started;
  ispmutex lock;
  uint32_t connect_spacing;  // TRANSPORT_CONNECT_SPACING_MS
  uint32_t connection;       // counts disconnects: tells a receiver its connection was ended
};

transport *new_transport(uint32_t timeout_ms);  // disconnected; null without memory
void release_transport(transport *link);        // the socket must be closed already

// Staggered connect: an attempt at once and another every connect_spacing ms while none has
// connected (at most 3); the first to connect wins and the others are closed. 0; 10201 no
// socket; 10202 refused (every attempt failed); 10114 time-out or stopped; 10112; -1 no lock.
int connect_server(transport *link, const char *ipv4, int port);
// One non-blocking connect for callers that poll: 0 connected, 10114 in progress, 10201,
// 10202, 10112, -1. 0 at once when already connected.
int connect_server_async(transport *link, const char *ipv4, int port);
// Waits up to wait_ms for the connect that connect_server_async started: 0 connected, 10114
// not yet, another socket-layer code on failure, 10112 no transport or no connect started.
int connect_server_check(transport *link, uint32_t wait_ms);
// Closes the socket and forgets any partly received reply; a receive on another thread then ends
// with 10212. The queued bytes are drained (up to the transport's time-out) outside the lock.
// Nothing for a null transport.
void disconnect_server(transport *link);

// Queues all bytes on the socket. 0; 10112 no transport or socket; 10114; 10212 the server
// closed the connection (the transport is then disconnected) or another thread disconnected it;
// 10204 any other failure.
int send_message(transport *link, const void *bytes, uint32_t length);
// Receives into buffer from offset, never at or beyond limit (callers pass capacity - 1, and the
// text is terminated at the end of what arrived). received gets the bytes of this call.
// 0 a whole reply is in the buffer; 10114 the slice ended or a stop was asked (the next call
// continues the same reply); 10212 connection closed (by the server or another thread); 10204 read failure; 10205 more bytes than
// asked for; 10109 a head without a length header or malformed; 10117 the reply does not fit;
// 10112 no transport or socket. Every failure but 10114 leaves the transport disconnected, so
// the next exchange starts on a fresh connection instead of inside an unread reply.
int recv_message(transport *link, char *buffer, uint32_t offset, uint32_t limit, uint32_t *received);
