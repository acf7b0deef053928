// Net type table.
// Threads: any. Locking: g_table_mutex guards the table.
#include "speech/engine/msc_net_type.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"

#include <pthread.h>

namespace {

// Keeps one process-wide table of gateway hosts and ports and answers lookups by name or by row
// number. Every public function that touches the table first makes a table_lock, which holds the
// mutex for the rest of the call and fills the table on first use, so no setup call is needed. The
// two setters change the custom row alone, and a reset writes every row anew.
struct net_type_row {
  int id;
  const char *name;
  char gateway[MSC_GATEWAY_SIZE];
  int port;
};

// The carriers' WAP gateways: rows 1 to 3 share one, row 4 has another.
constexpr const char *k_carrier_gateway = "10.0.0.172";
constexpr const char *k_second_gateway = "10.0.0.200";

pthread_mutex_t g_table_mutex = PTHREAD_MUTEX_INITIALIZER;
net_type_row g_table[MSC_NET_TYPE_COUNT];
bool g_table_ready = false;

// The caller must hold g_table_mutex: the rows are overwritten in place.
void fill_table() {
  const net_type_row rows[MSC_NET_TYPE_COUNT] = {
      {0, "none", "", 0},   {1, "cmwap", "", 80},  {2, "uniwap", "", 80},  {3, "3gwap", "", 80},
      {4, "ctwap", "", 80}, {6, "custom", "", 80}, {6, "standard", "", 0},
  };
  for (int i = 0; i < MSC_NET_TYPE_COUNT; ++i) g_table[i] = rows[i];
  for (int i = 1; i <= 3; ++i) isp_strcpy(g_table[i].gateway, MSC_GATEWAY_SIZE, k_carrier_gateway);
  isp_strcpy(g_table[4].gateway, MSC_GATEWAY_SIZE, k_second_gateway);
  g_table_ready = true;
}

class table_lock {
 public:
  table_lock() {
    pthread_mutex_lock(&g_table_mutex);
    if (!g_table_ready) fill_table();
  }
  ~table_lock() { pthread_mutex_unlock(&g_table_mutex); }
  table_lock(const table_lock &) = delete;
  table_lock &operator=(const table_lock &) = delete;
};

}  // namespace

int net_type_from_name(const char *name) {
  if (name == nullptr) return 0;
  table_lock lock;
  for (const net_type_row &row : g_table) {
    if (isp_stricmp(row.name, name) == 0) return row.id;
  }
  return 0;
}

bool net_type_gateway(int id, char *host, size_t host_size, int *port) {
  if (id < 0 || id >= MSC_NET_TYPE_COUNT) return false;
  table_lock lock;
  // The host is copied out under the lock, because the custom row may change once it is let go.
  // When it does not fit, *port is left as it was.
  if (host != nullptr && isp_strcpy(host, host_size, g_table[id].gateway) != MSC_OK) return false;
  if (port != nullptr) *port = g_table[id].port;
  return true;
}

bool net_type_set_custom_host(const char *host) {
  // A host of 255 characters fits and one of 256 does not, as the terminator needs a byte.
  if (host == nullptr || isp_strlen(host) >= MSC_GATEWAY_SIZE) return false;
  table_lock lock;
  isp_strcpy(g_table[MSC_NET_TYPE_CUSTOM].gateway, MSC_GATEWAY_SIZE, host);
  return true;
}

void net_type_set_custom_port(int port) {
  table_lock lock;
  g_table[MSC_NET_TYPE_CUSTOM].port = port;
}

void net_type_reset() {
  table_lock lock;
  fill_table();
}
