// Fuzzes the filing of "grs" replies: the input is a run of MSSP bodies (multipart with
// "binary/recresult" parts, sync ids in the key record, "rss" and "rcs"), separated by a NUL
// byte. Each body is parsed, its sync id marked seen, its result filed; then the results are
// taken as the polling thread does, waiting for gaps and giving them up on a stepped clock.
#include "speech/engine/mssp_message.h"
#include "speech/engine/mssp_parser.h"
#include "speech/engine/recog_result.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  recog_results *results = new_recog_results();
  if (results == nullptr) return 0;
  uint32_t now = 0;
  size_t at = 0;
  while (at < size) {
    const void *end = std::memchr(data + at, 0, size - at);
    const size_t length =
        end != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(end) - (data + at)) : size - at;
    // Bodies starting "--" are multipart with the service's boundary.
    const char *boundary = length >= 2 && data[at] == '-' && data[at + 1] == '-' ? "--" : nullptr;
    mssp_message *reply = mssp_packet_parse(data + at, static_cast<uint32_t>(length), boundary, nullptr);
    if (reply != nullptr) {
      isr_result *record = nullptr;
      int completion = 10;
      if (recog_parse_isr_rslt(reply, &completion, &record) == 0 && record != nullptr) {
        recog_results_mark_seen(results, record->sync_id);
        recog_results_file(results, record);
      }
      mssp_release_message(reply);
    }
    now += 3000;
    if (isr_result *taken = recog_results_take(results, (length & 1) != 0, now, 10000)) {
      if (taken->text != nullptr && taken->text[taken->text_length] != '\0') __builtin_trap();
      release_isr_result(taken);
    }
    at += length + 1;
  }
  recog_results_seen_up_to(results, 1 << 30);
  release_recog_results(results);
  return 0;
}
