// Parameter queries.
// Threads: the caller's. Locking: the engine's traffic mutex for the engine counters.
#include "speech/engine/msc_param_query.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"

#include <cstdlib>

namespace {

struct names_owner {
  char *pieces[MSC_PARAM_QUERY_MAX_NAMES] = {};
  int count = 0;
  ~names_owner() {
    for (int i = 0; i < count && i < MSC_PARAM_QUERY_MAX_NAMES; ++i) free(pieces[i]);
  }
};

void engine_counters(int *sent, int *received) {
  msc_engine_state *state = msc_engine();
  const bool locked = ispmutex_acquire(state->traffic_mutex, ISP_LOCK_TIMEOUT_MS) == MSC_OK;
  *sent = state->upflow;
  *received = state->downflow;
  if (locked) ispmutex_release(state->traffic_mutex);
}

// One item's text (without its ";"): a number, a digit, or "" for an unknown name.
void answer(const msc_resource *resource, const char *name, char *item, size_t size) {
  item[0] = '\0';
  int value = 0;
  if (resource != nullptr) {
    // A session's workers count into these under the resource's mutex while the caller asks.
    if (resource->mutex != nullptr) ispmutex_acquire(resource->mutex, ISP_LOCK_TIMEOUT_MS);
    const int sent = resource->bytes_sent;
    const int received = resource->bytes_received;
    const int volume = resource->volume;
    if (resource->mutex != nullptr) ispmutex_release(resource->mutex);
    if (isp_stricmp(name, "upflow") == 0) {
      value = sent;
    } else if (isp_stricmp(name, "downflow") == 0) {
      value = received;
    } else if (isp_stricmp(name, "volume") == 0) {
      value = volume;
    } else {
      return;
    }
    isp_itoa(value, item, size, 10);
    return;
  }
  int sent = 0;
  int received = 0;
  if (isp_stricmp(name, "upflow") == 0 || isp_stricmp(name, "downflow") == 0) {
    engine_counters(&sent, &received);
    isp_itoa(isp_stricmp(name, "upflow") == 0 ? sent : received, item, size, 10);
  } else if (isp_stricmp(name, "netstate") == 0) {
    item[0] = netstate_digit(msc_net_rate());
    item[1] = '\0';
  }
}

}  // namespace

char netstate_digit(float rate) {
  if (rate <= 0) return '0';
  if (rate < 80) return '1';
  if (rate < 200) return '2';
  if (rate < 500) return '3';
  if (rate < 1100) return '4';
  return '5';
}

int get_msc_param(const msc_resource *resource, const char *names, char *out, unsigned int *length) {
  if (names == nullptr || out == nullptr || length == nullptr) return MSC_ERR_INVALID_ARG;
  names_owner list;
  list.count = MSC_PARAM_QUERY_MAX_NAMES;
  if (isp_split(names, list.pieces, &list.count, ",\n", 1) != MSC_OK) {
    log_error("get_msc_param| split param str \"%s\" failed.", names);
    return MSC_ERR_INVALID_DATA;
  }
  const unsigned int capacity = *length;
  if (capacity == 0) return MSC_ERR_NO_BUFFER;
  unsigned int used = 0;
  for (int i = 0; i < list.count; ++i) {
    char item[ISP_ITOA_SIZE + 1];
    answer(resource, list.pieces[i], item, sizeof item - 1);
    isp_strcat(item, sizeof item, ";");
    const unsigned int item_length = static_cast<unsigned int>(isp_strlen(item));
    // Each item's ";" is followed by the next item or becomes the terminator, so an item
    // needs only its own length.
    if (used + item_length > capacity) {
      out[used < capacity ? used : capacity - 1] = '\0';
      return MSC_ERR_NO_BUFFER;
    }
    isp_memcpy(out + used, item, item_length);
    used += item_length;
  }
  if (used > 0) --used;  // the last ";" goes
  out[used] = '\0';
  *length = used;
  return MSC_OK;
}
