// Result codes of the speech engine and their readable texts.
// Threads: none of its own; msc_error_text is pure and callable from any thread.
// Locking: none (constant data only).
#pragma once

// Every engine operation returns one of these signed codes; 0 is success. Codes travel up
// unchanged from the layer that found the failure. Server codes from a reply's "ret" pass
// through as they came, and an HTTP status other than 200 becomes MSC_ERR_HTTP_BASE + status.
enum msc_error_code {
  MSC_OK = 0,
  MSC_ERR_THREAD = -1,              // a session thread cannot be made, or a lock cannot be had
  MSC_ERR_NO_MEMORY = 10101,        // a speech buffer is full, a message cannot grow
  MSC_ERR_NOT_ALLOWED = 10103,      // operation not allowed in this mode
  MSC_ERR_INVALID_ARG = 10106,      // null or malformed argument or parameter string
  MSC_ERR_INVALID_VALUE = 10107,    // value out of range, text too long for its field
  MSC_ERR_INVALID_SESSION = 10108,  // unknown session id, null lock or event handle
  MSC_ERR_INVALID_DATA = 10109,     // unparsable url, reply or list
  MSC_ERR_SERVER_BUSY = 10110,      // server code: try another server
  MSC_ERR_NOT_INIT = 10111,         // the family is not initialised
  MSC_ERR_INVALID_HANDLE = 10112,   // null object handed to an internal operation
  MSC_ERR_OVERFLOW = 10113,         // a fixed-size table is full
  MSC_ERR_TIMEOUT = 10114,
  MSC_ERR_FILE = 10115,  // a file cannot be opened or read
  MSC_ERR_NOT_FOUND = 10116,
  MSC_ERR_NO_BUFFER = 10117,  // allocation failed or a buffer is too small
  MSC_ERR_NO_DATA = 10118,
  MSC_ERR_NO_RESULT = 10120,
  MSC_ERR_EXISTS = 10121,
  MSC_ERR_CREATE_INSTANCE = 10129,
  MSC_ERR_NET_SOCKET = 10201,
  MSC_ERR_NET_CONNECT = 10202,
  MSC_ERR_NET_SEND = 10204,
  MSC_ERR_NET_RECV = 10205,
  MSC_ERR_NET_CLOSED = 10212,
  MSC_ERR_NET_DNS = 10214,
  MSC_ERR_NOT_LOGIN = 11004,
  MSC_ERR_HTTP_BASE = 12000,
};

// First and last code of the login range that the init entry points tolerate.
constexpr int MSC_ERR_LOGIN_TOLERATED_FIRST = 11001;
constexpr int MSC_ERR_LOGIN_TOLERATED_LAST = 11099;

// A short English description of a code, for logs and diagnostics; never null.
const char *msc_error_text(int code);
