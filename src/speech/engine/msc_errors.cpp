// Texts of the engine's result codes.
// Threads: callable from any thread. Locking: none (constant tables only).
#include "speech/engine/msc_errors.h"

namespace {

// Turns a result code into a fixed English text for logs. msc_error_text searches a constant table
// first and falls back to two code ranges, then to a general text, so it returns a string for any
// number. The texts are literals with static lifetime; callers keep the pointer freely and never
// free it.
struct code_text {
  int code;
  const char *text;
};

constexpr code_text k_texts[] = {
    {MSC_OK, "success"},
    {MSC_ERR_THREAD, "thread or lock failure"},
    {MSC_ERR_NO_MEMORY, "out of memory or buffer space"},
    {MSC_ERR_NOT_ALLOWED, "operation not allowed in this mode"},
    {MSC_ERR_INVALID_ARG, "null or invalid argument"},
    {MSC_ERR_INVALID_VALUE, "invalid value"},
    {MSC_ERR_INVALID_SESSION, "invalid session id or handle"},
    {MSC_ERR_INVALID_DATA, "invalid data"},
    {MSC_ERR_SERVER_BUSY, "server cannot serve the request now"},
    {MSC_ERR_NOT_INIT, "not initialised"},
    {MSC_ERR_INVALID_HANDLE, "invalid handle"},
    {MSC_ERR_OVERFLOW, "table overflow"},
    {MSC_ERR_TIMEOUT, "time-out"},
    {MSC_ERR_FILE, "file cannot be opened or read"},
    {MSC_ERR_NOT_FOUND, "not found"},
    {MSC_ERR_NO_BUFFER, "buffer missing or too small"},
    {MSC_ERR_NO_DATA, "no data"},
    {MSC_ERR_NO_RESULT, "no result"},
    {MSC_ERR_EXISTS, "already exists"},
    {MSC_ERR_CREATE_INSTANCE, "cannot create an instance"},
    {MSC_ERR_NET_SOCKET, "socket cannot be opened"},
    {MSC_ERR_NET_CONNECT, "connecting to the server failed"},
    {MSC_ERR_NET_SEND, "sending to the server failed"},
    {MSC_ERR_NET_RECV, "receiving from the server failed"},
    {MSC_ERR_NET_CLOSED, "connection closed"},
    {MSC_ERR_NET_DNS, "server host name cannot be resolved"},
    {MSC_ERR_NOT_LOGIN, "not logged in"},
};

}  // namespace

// The table goes before the ranges because MSC_ERR_NOT_LOGIN, 11004, lies inside the login range
// 11001 to 11099 and has a text of its own.
const char *msc_error_text(int code) {
  for (const code_text &entry : k_texts) {
    if (entry.code == code) return entry.text;
  }
  // HTTP failures are coded as base plus status, so 12404 stands for status 404. Both ends are
  // exclusive: 12000 and 13000 fall through to the general text.
  if (code > MSC_ERR_HTTP_BASE && code < MSC_ERR_HTTP_BASE + 1000) return "HTTP status other than 200";
  if (code >= MSC_ERR_LOGIN_TOLERATED_FIRST && code <= MSC_ERR_LOGIN_TOLERATED_LAST) return "login failure";
  return "server or unknown code";
}
