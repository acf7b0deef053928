// MSSP parameter list over one packed pool.
// Threads: none. Locking: none.
#include "speech/engine/mssp_param_list.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"

#include <cstdlib>
#include <new>

mssp_param_list *mssp_param_list_new(int max_pairs, size_t pool_size) {
  if (max_pairs <= 0 || pool_size == 0) return nullptr;
  auto *list = new (std::nothrow) mssp_param_list{};
  if (list == nullptr) return nullptr;
  list->max_pairs = max_pairs;
  list->pool_size = pool_size;
  list->pairs = static_cast<mssp_param *>(calloc(static_cast<size_t>(max_pairs), sizeof(mssp_param)));
  list->pool = static_cast<char *>(malloc(pool_size));
  if (list->pairs == nullptr || list->pool == nullptr) {
    mssp_param_list_release(list);
    return nullptr;
  }
  return list;
}

void mssp_param_list_release(mssp_param_list *list) {
  if (list == nullptr) return;
  free(list->pairs);
  free(list->pool);
  delete list;
}

int mssp_param_list_add(mssp_param_list *list, const char *name, size_t name_length, const char *value,
                        size_t value_length) {
  if (list == nullptr || name == nullptr || (value == nullptr && value_length > 0)) return MSC_ERR_INVALID_HANDLE;
  if (list->count >= list->max_pairs) return MSC_ERR_OVERFLOW;
  if (name_length + value_length >= list->pool_size - list->pool_used) return MSC_ERR_NO_BUFFER;
  mssp_param &pair = list->pairs[list->count];
  pair.name_offset = static_cast<uint32_t>(list->pool_used);
  pair.name_length = static_cast<uint32_t>(name_length);
  isp_memcpy(list->pool + list->pool_used, name, name_length);
  list->pool_used += name_length;
  pair.value_offset = static_cast<uint32_t>(list->pool_used);
  pair.value_length = static_cast<uint32_t>(value_length);
  isp_memcpy(list->pool + list->pool_used, value, value_length);
  list->pool_used += value_length;
  ++list->count;
  return MSC_OK;
}

mssp_param *mssp_param_list_find(mssp_param_list *list, const char *name, size_t name_length) {
  if (list == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < list->count; ++i) {
    mssp_param &pair = list->pairs[i];
    if (pair.name_length == name_length && isp_memcmp(list->pool + pair.name_offset, name, name_length) == 0) {
      return &pair;
    }
  }
  return nullptr;
}

int mssp_param_list_erase(mssp_param_list *list, mssp_param *pair) {
  if (list == nullptr || pair == nullptr || pair < list->pairs || pair >= list->pairs + list->count) {
    return MSC_ERR_INVALID_HANDLE;
  }
  // A pair's name and value are adjacent in the pool: close the gap and shift later offsets.
  uint32_t start = pair->name_offset;
  uint32_t removed = pair->name_length + pair->value_length;
  isp_memmove(list->pool + start, list->pool + start + removed, static_cast<long>(list->pool_used - start - removed));
  list->pool_used -= removed;
  auto index = static_cast<int>(pair - list->pairs);
  for (int i = index + 1; i < list->count; ++i) {
    mssp_param moved = list->pairs[i];
    if (moved.name_offset > start) {
      moved.name_offset -= removed;
      moved.value_offset -= removed;
    }
    list->pairs[i - 1] = moved;
  }
  --list->count;
  return MSC_OK;
}

int mssp_param_list_remove(mssp_param_list *list, const char *name, size_t name_length) {
  mssp_param *pair = mssp_param_list_find(list, name, name_length);
  if (pair == nullptr) return MSC_ERR_NOT_FOUND;
  return mssp_param_list_erase(list, pair);
}

mssp_param *mssp_param_list_first(mssp_param_list *list) {
  return list == nullptr || list->count == 0 ? nullptr : &list->pairs[0];
}

mssp_param *mssp_param_list_next(mssp_param_list *list, mssp_param *pair) {
  if (list == nullptr || pair == nullptr) return nullptr;
  mssp_param *next = pair + 1;
  return next < list->pairs + list->count ? next : nullptr;
}

void mssp_param_list_clear(mssp_param_list *list) {
  if (list == nullptr) return;
  list->count = 0;
  list->pool_used = 0;
}

const char *mssp_param_name(const mssp_param_list *list, const mssp_param *pair, size_t *length) {
  if (list == nullptr || pair == nullptr) return nullptr;
  if (length != nullptr) *length = pair->name_length;
  return list->pool + pair->name_offset;
}

const char *mssp_param_value(const mssp_param_list *list, const mssp_param *pair, size_t *length) {
  if (list == nullptr || pair == nullptr) return nullptr;
  if (length != nullptr) *length = pair->value_length;
  return list->pool + pair->value_offset;
}
