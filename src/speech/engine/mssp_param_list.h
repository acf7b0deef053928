// MSSP parameter list: up to a fixed number of name/value pairs whose bytes live packed in one
// pool; pairs keep insertion order and removing one moves the later bytes down.
// Threads: none; a list belongs to one message. Locking: none.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MSSP_MAX_PARAMS = 32;
constexpr size_t MSSP_PARAM_POOL_SIZE = 4096;

struct mssp_param {
  uint32_t name_offset;
  uint32_t name_length;
  uint32_t value_offset;
  uint32_t value_length;
};

struct mssp_param_list {
  int max_pairs;
  size_t pool_size;
  int count;
  size_t pool_used;
  mssp_param *pairs;  // max_pairs entries, the first count in use, in insertion order
  char *pool;
};

mssp_param_list *mssp_param_list_new(int max_pairs, size_t pool_size);
void mssp_param_list_release(mssp_param_list *list);
// 10113 when the list is full; 10117 when name and value do not fit strictly below the pool size.
int mssp_param_list_add(mssp_param_list *list, const char *name, size_t name_length, const char *value,
                        size_t value_length);
int mssp_param_list_remove(mssp_param_list *list, const char *name, size_t name_length);  // 10116 absent
// The first pair whose name has this length and these bytes; null when none.
mssp_param *mssp_param_list_find(mssp_param_list *list, const char *name, size_t name_length);
mssp_param *mssp_param_list_first(mssp_param_list *list);
mssp_param *mssp_param_list_next(mssp_param_list *list, mssp_param *pair);
int mssp_param_list_erase(mssp_param_list *list, mssp_param *pair);
void mssp_param_list_clear(mssp_param_list *list);
// Name and value of a pair (not terminated) with their lengths.
const char *mssp_param_name(const mssp_param_list *list, const mssp_param *pair, size_t *length);
const char *mssp_param_value(const mssp_param_list *list, const mssp_param *pair, size_t *length);
