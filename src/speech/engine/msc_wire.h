// Wire utilities shared by configuration, login and sessions: one "name=value" item split, the
// MD5 digest as 32 lower-case hex digits, host name to dotted IPv4 text, the module folder.
// Threads: any thread; msp_dns blocks the calling thread for the lookup (getaddrinfo, which is
// reentrant). Locking: none.
#pragma once

#include <cstddef>

constexpr size_t MSC_MD5_HEX_SIZE = 33;  // 32 digits and the terminator
constexpr size_t MSC_IPV4_TEXT_SIZE = 16;

// Splits item at its first character from separators into name and value (buffers of
// name_size and value_size bytes). 10112 for a missing argument; 10106 when the item has no
// separator, starts with it, or (with trim) has an empty name or value; 10107 when a part does
// not fit its buffer.
int obtain_attrib_and_value(const char *item, char *name, size_t name_size, char *value, size_t value_size,
                            const char *separators, int trim);

// MD5 (RFC 1321) of the bytes as 32 lower-case hex digits into out (at least 33 bytes).
char *md5_hex_string(const void *bytes, size_t length, char *out);

// Dotted IPv4 text for a host name (a dotted address is copied unchanged, without a lookup).
// out holds at least 16 bytes. 0, or -1 when the name cannot be resolved.
int msp_dns(const char *host, char *out);

// The folder of the engine's own files: none on this platform (files are relative to the
// working folder).
const char *msp_module_path();
