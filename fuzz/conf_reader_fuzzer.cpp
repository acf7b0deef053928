// Fuzzes the configuration reader: ini text (whole and in pieces of the size the first byte
// chooses) read into every kind of record, and the same bytes as a parameter string.
#include "speech/engine/conf_mgr.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_params.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Gathers pointers in list order. They still belong to the store, so the vector must not be used
// after conf_mgr_close on that store.
std::vector<const conf_entry *> entries_of(conf_mgr *store) {
  std::vector<const conf_entry *> entries;
  for (isp_list_node *node = isp_list_first(store->entries); node != nullptr;
       node = isp_list_next(store->entries, node)) {
    entries.push_back(reinterpret_cast<const conf_entry *>(node->item));
  }
  return entries;
}

// Compares position by position, so the same entries in another order count as a difference, as
// does a repeated entry that only one store holds.
bool same_entries(conf_mgr *a, conf_mgr *b) {
  std::vector<const conf_entry *> x = entries_of(a);
  std::vector<const conf_entry *> y = entries_of(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (isp_strcmp(x[i]->section, y[i]->section) != 0 || isp_strcmp(x[i]->key, y[i]->key) != 0 ||
        isp_strcmp(x[i]->value, y[i]->value) != 0) {
      return false;
    }
  }
  return true;
}

// Reads one store into four separate records, each released by its own kind's function. No values
// are checked here; the reads only have to get through any input.
void read_every_kind(conf_mgr *store) {
  recog_conf *recog = new_recog_conf();
  synth_conf *synth = new_synth_conf();
  hcr_conf *hcr = new_hrc_conf();
  verify_conf *verify = new_verify_conf();
  read_recog_conf(store, recog);
  read_synth_conf(store, synth);
  read_hcr_conf(store, hcr);
  read_verify_conf(store, verify);
  release_recog_conf(recog);
  release_synth_conf(synth);
  release_hrc_conf(hcr);
  release_verify_conf(verify);
}

// Parameters that would reach outside the process (a name lookup, the log file) are dropped.
void drop_outside_effects(msc_param_list *list) {
  for (int i = 0; i < list->count; ++i) {
    const char *name = list->items[i]->name;
    if (isp_stricmp(name, "proxy_ip") == 0 || isp_stricmp(name, "log") == 0 || isp_stricmp(name, "lvl") == 0) {
      msc_param_item_release(list->items[i]);
      // Clears the slot so that the compacting step meets no pointer to a released item.
      // Compacting waits until after the loop, which keeps the indexes steady during the walk.
      list->items[i] = nullptr;
    }
  }
  msc_params_compact(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // Gives 1 to 256; a step of 0 would keep the feeding loop below from ever advancing.
  size_t step = 1 + data[0];
  const char *text = reinterpret_cast<const char *>(data + 1);
  size_t length = size - 1;

  conf_mgr whole{};
  conf_mgr_read_string(&whole, text, length);
  conf_mgr pieces{};
  conf_reader reader;
  conf_reader_begin(&reader, &pieces);
  // The last piece is cut to what is left: 10 bytes with a step of 4 go in as 4, 4 and 2.
  for (size_t at = 0; at < length; at += step)
    conf_reader_feed(&reader, text + at, length - at < step ? length - at : step);
  conf_reader_end(&reader);
  if (!same_entries(&whole, &pieces)) __builtin_trap();  // lines must not depend on the pieces
  read_every_kind(&whole);
  char value[64];
  size_t value_size = sizeof value;
  conf_mgr_get_string(&whole, "local", "server_url", value, &value_size, nullptr);
  conf_mgr_close(&whole, 0);
  conf_mgr_close(&pieces, 0);

  // The splitter gets a writable, NUL-terminated copy, because the fuzzer's input must not be
  // changed and no length is passed.
  std::vector<char> params(text, text + length);
  params.push_back('\0');
  msc_param_list list{};
  if (msc_params_split(params.data(), &list) == 0) {
    drop_outside_effects(&list);
    recog_conf *recog = new_recog_conf();
    parse_recog_conf(recog, &list);
    release_recog_conf(recog);
    msc_params_release(&list);
  }
  return 0;
}
