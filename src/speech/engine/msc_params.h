// Parameter strings: "name=value" items separated by "," or a new line, as callers hand them to
// the init, login and session calls, split into a list of (name, value) records.
// Threads: none; a list belongs to the call or record that made it. Locking: none.
#pragma once

#include <cstddef>

constexpr size_t MSC_PARAM_NAME_SIZE = 256;  // at most 255 characters
constexpr int MSC_MAX_PARAM_ITEMS = 256;
constexpr const char *MSC_PARAM_SEPARATORS = ",\n";

// One item: a terminated name and an owned value text. Also the pair record that request
// builders take.
struct msc_param_item {
  char name[MSC_PARAM_NAME_SIZE];
  char *value;
};

struct msc_param_list {
  msc_param_item *items[MSC_MAX_PARAM_ITEMS];
  int count;
};

msc_param_item *msc_param_item_new(const char *name, const char *value);  // null without memory
void msc_param_item_release(msc_param_item *item);

// Splits text into list (empty or null text gives an empty list). Every piece is cut at 199
// characters and trimmed; a piece without "=", starting with it, or with an empty name or
// value, an empty piece, or more than 256 pieces make the whole string invalid: 10106 and an
// empty list.
int msc_params_split(const char *text, msc_param_list *list);
void msc_params_release(msc_param_list *list);
// Releases a split list when the call that split it returns.
struct msc_param_list_owner {
  msc_param_list list{};
  ~msc_param_list_owner() { msc_params_release(&list); }
};
// Drops the items a parser consumed (set to null), keeping the others in their order.
void msc_params_compact(msc_param_list *list);
// A flag value: on when it starts with "1" or is "true" in any case.
int msc_param_is_on(const char *value);
