// Fuzzes the loader of the session record files: any bytes as "msc_sess_err.log" or
// "msc_sess_perf.log" (bit 0 of the first byte). Every record taken must have a valid kind and
// terminated texts, and writing it back must give its own bytes.
#include "speech/engine/sess_info.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

template <size_t N>
void check_text(const char (&field)[N]) {
  if (memchr(field, '\0', N) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int which = (data[0] & 1) ? SESS_INFO_PERF : SESS_INFO_ERR;
  sess_info_store *store = new_sess_info_store();
  if (store == nullptr) return 0;
  sess_info_load_bytes(store, which, data + 1, size - 1);
  unsigned char image[SESS_ERR_RECORD_SIZE];
  for (int i = 0; i < store->error_count; ++i) {
    const sess_err_record *r = store->errors[i];
    if (r->kind != 0 && r->kind != 1) __builtin_trap();
    check_text(r->sid), check_text(r->stime), check_text(r->ntt), check_text(r->cver), check_text(r->sub);
    check_text(r->efun), check_text(r->edes), check_text(r->etime);
    sess_err_to_bytes(r, image);
    sess_err_record again{};
    if (!sess_err_from_bytes(image, &again) || memcmp(&again, r, sizeof again) != 0) __builtin_trap();
  }
  for (int i = 0; i < store->perf_count; ++i) {
    const sess_perf_record *r = store->perfs[i];
    if (r->kind != 0 && r->kind != 1) __builtin_trap();
    check_text(r->sid), check_text(r->stime), check_text(r->ntt), check_text(r->cver), check_text(r->sub);
    sess_perf_to_bytes(r, image);
    sess_perf_record again{};
    if (!sess_perf_from_bytes(image, &again) || memcmp(&again, r, sizeof again) != 0) __builtin_trap();
  }
  if (store->error_count > SESS_INFO_MAX_RECORDS || store->perf_count > SESS_INFO_MAX_RECORDS) __builtin_trap();
  release_sess_info_store(store);
  return 0;
}
