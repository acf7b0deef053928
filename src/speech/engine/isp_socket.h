// Socket layer of the speech engine: non-blocking TCP sockets whose outgoing bytes go through a
// per-socket ring that one engine-wide socket thread drains, and whose readiness reaches callers
// through three auto-reset events per socket (connect, send, receive).
// Threads: isp_sock_init starts the one socket thread; it flushes every ring, watches every
// socket with poll (at least every 10 ms while a socket is open, asleep at its gate while none
// is connecting or connected), sets the events and runs the optional callbacks. Callers open,
// connect, queue, receive and close from their own threads: one thread may send while another
// receives, and any thread may close a socket others still wait on (they wake and get ENOTSOCK).
// Handles are numbers of their own, never reused while any caller may still hold them.
// Locking: a layer mutex guards the list of sockets (linking, unlinking, handle lookups) and
// each socket's count of users; the socket thread alone unlinks, and the last user of an
// unlinked socket closes and frees it. A ring has one producer (the caller's send) and one
// consumer (the socket thread): the write index belongs to the first, the read index to the
// second, and the pending count is changed by both with atomic additions and subtractions.
// State, error and the read-pending flag are atomics shared between the thread and the caller.
//
// Results are the platform's error numbers (ENOTSOCK for a handle that names no socket,
// ENOBUFS for a full ring, ENOTCONN for a send on a socket that is not connecting or
// connected, ESHUTDOWN after the peer closed) or MSC_ERR_TIMEOUT (10114).
#pragma once

#include "speech/engine/isp_platform.h"

#include <cstdint>

constexpr uint32_t ISP_SOCK_RING_SIZE = 262144;  // bytes a socket can hold queued for sending
constexpr int ISP_SOCK_SEND_BUFFER = 65536;      // the platform send buffer asked for
constexpr int ISP_SOCK_STREAM = 1;               // the socket type the engine opens
// How long isp_sock_close waits for queued bytes to leave before it drops them.
constexpr uint32_t ISP_SOCK_CLOSE_LIMIT_MS = 30000;

enum isp_sock_state {
  ISP_SOCK_MADE = 0,
  ISP_SOCK_OPEN = 1,
  ISP_SOCK_CONNECTING = 2,
  ISP_SOCK_CONNECTED = 3,
  ISP_SOCK_CLOSING = 5,
  ISP_SOCK_FAILED = 6,
};

enum isp_sock_wait_kind { ISP_SOCK_WAIT_CONNECT = 0, ISP_SOCK_WAIT_SEND = 1, ISP_SOCK_WAIT_RECV = 2 };

// Called on the socket thread with the socket's handle and the context given at open.
using isp_sock_callback = void (*)(int handle, void *context);

// Starts the socket thread (nothing when it runs already). 0, or -1 when it cannot be started.
int isp_sock_init();
// Stops the thread; every socket still open is closed and freed. 0.
int isp_sock_fini();

// A non-blocking IPv4 socket of the type (1 stream): its handle, or -1 when the platform socket
// cannot be made. with_events 0 makes a socket whose readiness is reported by callbacks only.
int _isp_socket_open(int type, isp_sock_callback on_connect, isp_sock_callback on_readable,
                     isp_sock_callback on_writable, isp_sock_callback on_error, void *context, int with_events);
int isp_sock_open(int type);  // no callbacks, with events

// Starts a connect to the dotted IPv4 address; the socket thread fails it with 10114 after
// connect_timeout_ms (ISP_WAIT_FOREVER: never). The socket's error after starting (0: started).
int _isp_socket_connect(int handle, const char *ipv4, int port, uint32_t connect_timeout_ms);
// Connects and waits up to timeout_ms: 0 connected (lingering then set to 0, so closing resets
// the connection), 10114 not (yet) connected, or the failure. Time-out 0 only starts a connect.
int isp_sock_connect(int handle, const char *ipv4, int port, uint32_t timeout_ms);
// Waits for the event of the kind: 0, 10114, the socket's error, ENOTSOCK, or -1 for another
// kind. A connect wait answers at once for a connected or failed socket.
int isp_sock_wait(int handle, int kind, uint32_t timeout_ms);

// Queues all length bytes (the time-out is not used: nothing blocks). 0, ENOTCONN, ENOBUFS
// (nothing queued) or ENOTSOCK; sent gets the bytes queued.
int _isp_sock_send(int handle, const void *data, uint32_t length, uint32_t timeout_ms, uint32_t *sent);
int isp_sock_send(int handle, const void *data, uint32_t length, uint32_t timeout_ms, uint32_t *sent);
// One receive attempt of up to length bytes: 0 (received may be 0 when nothing is there yet),
// ESHUTDOWN when the peer closed, another platform error, or ENOTSOCK.
int _isp_sock_recv(int handle, void *buffer, uint32_t length, uint32_t timeout_ms, uint32_t *received);
// Receives exactly length bytes within timeout_ms: 0, 10114, or the failure. received holds the
// bytes that arrived in every case. A time-out of 0 makes one attempt and answers 10114.
int isp_sock_recv(int handle, void *buffer, uint32_t length, uint32_t timeout_ms, uint32_t *received);

// Sets lingering on with a time of 0 (closing then discards unsent bytes and resets the
// connection). 0, ENOTSOCK or the platform's error.
int isp_sock_linger_reset(int handle);

// Waits (up to limit_ms) until the queued bytes have left or the socket failed, then hands the
// socket to the thread, which closes and frees it. 0; 10114 when the limit ran out first (the
// queued bytes are then dropped); ENOTSOCK. The handle must not be used afterwards.
int _isp_sock_close(int handle, uint32_t limit_ms);
int isp_sock_close(int handle);  // with ISP_SOCK_CLOSE_LIMIT_MS
