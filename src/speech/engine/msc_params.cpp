// Parameter-string splitting.
// Threads: none. Locking: none.
#include "speech/engine/msc_params.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_wire.h"

#include <cstdlib>
#include <new>

// Turns text such as "sub=iat,rate=16000" into a list of separately allocated name and value
// records, and manages that list afterwards. msc_params_split cuts the text into pieces, makes one
// item from each and gives back either the whole list or an empty one. A parser may then set items
// it used to null and have msc_params_compact close the gaps before the list is released.
msc_param_item *msc_param_item_new(const char *name, const char *value) {
  if (name == nullptr || value == nullptr) return nullptr;
  auto *item = new (std::nothrow) msc_param_item{};
  if (item == nullptr) return nullptr;
  item->value = isp_strdup(value);
  // A name of 256 characters or more also ends here, so null does not only mean that memory ran
  // out.
  if (item->value == nullptr || isp_strcpy(item->name, sizeof item->name, name) != MSC_OK) {
    msc_param_item_release(item);
    return nullptr;
  }
  return item;
}

void msc_param_item_release(msc_param_item *item) {
  if (item == nullptr) return;
  free(item->value);
  delete item;
}

int msc_params_split(const char *text, msc_param_list *list) {
  if (list == nullptr) return MSC_ERR_INVALID_HANDLE;
  *list = msc_param_list{};
  if (text == nullptr || text[0] == '\0') return MSC_OK;
  char *pieces[MSC_MAX_PARAM_ITEMS] = {};
  int count = MSC_MAX_PARAM_ITEMS;
  int result = isp_split(text, pieces, &count, MSC_PARAM_SEPARATORS, 1);
  // The count is clamped so that the loop below cannot read past pieces.
  int stored = count < MSC_MAX_PARAM_ITEMS ? count : MSC_MAX_PARAM_ITEMS;
  if (result != MSC_OK) result = MSC_ERR_INVALID_ARG;
  for (int i = 0; i < stored; ++i) {
    // After a failure the loop still runs on, because every remaining piece has to be freed.
    if (result == MSC_OK) {
      char name[MSC_PARAM_NAME_SIZE];
      char value[ISP_SPLIT_PIECE_SIZE];
      if (pieces[i] == nullptr ||
          obtain_attrib_and_value(pieces[i], name, sizeof name, value, sizeof value, "=", 1) != MSC_OK) {
        result = MSC_ERR_INVALID_ARG;
      } else if ((list->items[list->count] = msc_param_item_new(name, value)) == nullptr) {
        result = MSC_ERR_NO_BUFFER;
      } else {
        ++list->count;
      }
    }
    free(pieces[i]);
  }
  if (result != MSC_OK) msc_params_release(list);
  return result;
}

void msc_params_release(msc_param_list *list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->count; ++i) msc_param_item_release(list->items[i]);
  *list = msc_param_list{};
}

void msc_params_compact(msc_param_list *list) {
  if (list == nullptr) return;
  int kept = 0;
  for (int i = 0; i < list->count; ++i) {
    if (list->items[i] != nullptr) list->items[kept++] = list->items[i];
  }
  // Clearing the tail keeps a moved pointer from standing in two slots: {a, null, c} becomes {a,
  // c, null} with count 2.
  for (int i = kept; i < list->count; ++i) list->items[i] = nullptr;
  list->count = kept;
}

int msc_param_is_on(const char *value) {
  if (value == nullptr) return 0;
  // Only the first character counts for "1", so "10" is on as well, while "yes" is off.
  return value[0] == '1' || isp_stricmp(value, "true") == 0 ? 1 : 0;
}
