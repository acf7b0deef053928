// Net type table: how the engine reaches the speech service (direct, a carrier WAP gateway, a
// custom proxy). One process-wide table of 7 rows; a configuration's net type id is the index
// of the row whose gateway it uses.
// Threads: read by every session's threads, written by configuration parsing on the caller's
// thread. Locking: a table mutex (static) guards every read and write of the custom row.
#pragma once

#include <cstddef>

constexpr int MSC_NET_TYPE_COUNT = 7;
constexpr int MSC_NET_TYPE_NONE = 0;      // thin form on the engine's own port
constexpr int MSC_NET_TYPE_CUSTOM = 5;    // the proxy given by proxy_ip / proxy_port
constexpr int MSC_NET_TYPE_STANDARD = 6;  // plain HTTP, full form
constexpr size_t MSC_GATEWAY_SIZE = 256;

// Id of the first row with this name (any case); 0 when none.
int net_type_from_name(const char *name);
// Gateway host (empty when the row has none) and port of a row. false for an id outside 0..6.
bool net_type_gateway(int id, char *host, size_t host_size, int *port);
// Sets the custom row's gateway host; false (row unchanged) when host does not fit.
bool net_type_set_custom_host(const char *host);
void net_type_set_custom_port(int port);
void net_type_reset();  // back to the built-in table
