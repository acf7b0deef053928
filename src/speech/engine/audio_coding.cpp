// Audio coding front over the Speex coder.
// Threads: none. Locking: none.
#include "speech/engine/audio_coding.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

#include <cstdlib>
#include <new>

// find_coding walks this table until it meets a null name, so the last row must stay last and a
// new coding goes before it.
const coding_table_entry audio_coding_table[] = {
    {CODING_AMR, "amr", "libamr.so"},
    {CODING_AMR_FX, "amr-fx", "libamr_fx.so"},
    {CODING_AMR_WB, "amr-wb", "libamr_wb.so"},
    {CODING_AMR_WB_FX, "amr-wb-fx", "libamr_wb_fx.so"},
    {CODING_SPEEX, "speex", "libspeex.so"},
    {CODING_SPEEX_WB, "speex-wb", "libspeex.so"},
    {-1, nullptr, nullptr},
};

// A name's position is the index audio_encoding_index returns ("raw" is 0, "speex" is 5), so
// reordering the list changes the numbers callers get.
const char *const audio_encoding_names[AUDIO_ENCODING_COUNT] = {"raw",       "amr",   "amr-fx",   "amr-wb",
                                                                "amr-wb-fx", "speex", "speex-wb", "feature"};

namespace {

// The capacity of split_items::pieces, and so the most parameters one string can yield.
constexpr int k_max_param_items = 5;

const coding_table_entry *find_coding(const char *name) {
  for (const coding_table_entry *entry = audio_coding_table; entry->name != nullptr; ++entry) {
    if (isp_stricmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

// Owns the pieces isp_split hands out and frees them on leaving the scope. Pass it by pointer or
// reference, as here: a copy would free the same pieces twice.
struct split_items {
  char *pieces[k_max_param_items] = {};
  int count = 0;
  ~split_items() {
    for (int i = 0; i < count && i < k_max_param_items; ++i) free(pieces[i]);
  }
};

// Splits params; a failure keeps the items found so far out of use (defaults apply).
int split_params(const char *params, const char *separators, split_items *items) {
  // `count` works both ways: it goes in as the room in `pieces` and comes back as the number of
  // items. It is clamped after the call so that later loops stay inside the array.
  items->count = k_max_param_items;
  int result = isp_split(params, items->pieces, &items->count, separators, 1);
  if (items->count > k_max_param_items) items->count = k_max_param_items;
  if (result != MSC_OK) {
    // The pieces are freed here because setting `count` to 0 afterwards makes the destructor skip
    // them. Slots never filled are null, which free accepts.
    for (int i = 0; i < items->count; ++i) free(items->pieces[i]), items->pieces[i] = nullptr;
    items->count = 0;
  }
  return result;
}

// The quality of the first item beginning with "mode": the digits after its "=" signs.
int16_t quality_from(const split_items &items) {
  for (int i = 0; i < items.count; ++i) {
    const char *item = items.pieces[i];
    // Only the first four characters are compared, so "model=3" matches as well. The first match
    // decides: if it has no "=", the quality is 0 even when a later item carries one.
    if (item == nullptr || isp_strnicmp(item, "mode", 4) != 0) continue;
    const char *value = isp_strchr(item, '=');
    if (value == nullptr) return 0;
    while (*value == '=') ++value;
    if (*value == '\0') return 0;
    // For "vol=2,mode==7" the second item matches, both "=" signs are skipped and 7 is read.
    int quality = isp_atoi(value);
    // Clamped before the narrowing: 40000 becomes 32767, where a bare cast to int16_t would wrap
    // to -25536.
    if (quality < -32768) quality = -32768;
    if (quality > 32767) quality = 32767;
    return static_cast<int16_t>(quality);
  }
  return 0;
}

// Undoes a start that failed partway. A coder that was never made is null and is skipped; one that
// exists needs its fini pointer set, which is why AudioCodingStart assigns the functions before it
// creates either coder.
void release_handle(coding_handle *handle) {
  if (handle->encoder != nullptr) handle->encoder_fini(handle->encoder);
  if (handle->decoder != nullptr) handle->decoder_fini(handle->decoder);
  delete handle;
}

}  // namespace

// Returns the position in audio_encoding_names, ignoring case, or -1 for null or an unknown name.
// It is a different number from the coding id in audio_coding_table, and it also knows "raw" and
// "feature", which that table lacks.
int audio_encoding_index(const char *name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < AUDIO_ENCODING_COUNT; ++i) {
    if (isp_stricmp(audio_encoding_names[i], name) == 0) return i;
  }
  return -1;
}

// Builds the whole handle aside and writes it to *handle only on success, so after an error the
// caller's variable is unchanged and there is nothing to release. A handle obtained here is given
// back through AudioCodingFini.
int AudioCodingStart(coding_handle **handle, const char *algorithm_name, const char *params) {
  if (handle == nullptr || algorithm_name == nullptr) {
    log_error("AudioCodingStart| coding handle or algorithm_name: NULL pointer!");
    return MSC_ERR_INVALID_ARG;
  }
  // The empty braces matter: the null checks in release_handle and in the calls below rely on
  // members that were not set being null.
  auto *made = new (std::nothrow) coding_handle{};
  if (made == nullptr) {
    log_error("AudioCodingStart| malloc memory for coding-handle failed!");
    return MSC_ERR_NO_BUFFER;
  }
  const coding_table_entry *entry = find_coding(algorithm_name);
  if (entry == nullptr) {
    log_error("AudioCodingStart| invalid algorithm name: %s!", algorithm_name);
    delete made;
    return MSC_ERR_INVALID_VALUE;
  }
  made->algorithm = entry->id;
  if (params != nullptr) {
    split_items items;
    int split = split_params(params, ",\n", &items);
    // A string that does not split is no reason to refuse the start; it is logged and the start
    // goes on.
    if (split != MSC_OK) {
      log_warning("AudioCodingStart| split param string failed, code is %d, default value of param(s) will be used!",
                  split);
    }
  }
  // Both Speex codings use the same four functions and differ only in the wideband flag given to
  // the two inits.
  if (entry->id == CODING_SPEEX || entry->id == CODING_SPEEX_WB) {
    made->encode = AuEncode;
    made->decode = AuDecode;
    made->encoder_fini = AuEncodeFini;
    made->decoder_fini = AuDecodeFini;
    const int16_t wideband = entry->id == CODING_SPEEX_WB ? 1 : 0;
    int result = AuEncodeInit(&made->encoder, wideband);
    if (result != MSC_OK) {
      log_error("AudioCodingStart| initialize speex encoder failed, code is %d!", result);
      release_handle(made);
      return result;
    }
    result = AuDecodeInit(&made->decoder, wideband);
    if (result != MSC_OK) {
      log_error("AudioCodingStart| initialize speex decoder failed, code is %d!", result);
      // The encoder already exists at this point, so a plain delete would leak it; release_handle
      // finishes it first.
      release_handle(made);
      return result;
    }
  }
  *handle = made;
  return MSC_OK;
}

// Encodes one buffer with the quality named in `params`, which is parsed anew on each call. The
// quality is 0 when `params` is null, does not split or has no "mode" item. The buffers and
// `out_length` go to the coder unchecked, and its result is returned as it is.
int AudioCodingEncode(coding_handle *handle, const void *pcm, uint32_t pcm_length, void *out, uint32_t *out_length,
                      const char *params) {
  if (handle == nullptr || handle->encode == nullptr) {
    log_error("AudioCodingEncode| the encoder and decoder has not been initialized yet!");
    return MSC_ERR_INVALID_HANDLE;
  }
  int16_t quality = 0;
  if (params != nullptr) {
    split_items items;
    // A semicolon separates items here too, unlike in AudioCodingStart.
    int split = split_params(params, ",;\n", &items);
    if (split != MSC_OK) {
      log_warning("AudioCodingEncode| split param string failed, code is %d, default value of params will be used!",
                  split);
    }
    quality = quality_from(items);
  }
  int result = handle->encode(handle->encoder, pcm, pcm_length, out, out_length, quality);
  if (result != MSC_OK) log_error("AudioCodingEncode| call function AuEncode failed, code is %d!", result);
  return result;
}

int AudioCodingDecode(coding_handle *handle, const void *coded, uint32_t coded_length, void *out,
                      uint32_t *out_length) {
  // `decode` is null when no coder was set up for the handle, so this check also keeps the call
  // below from going through a null pointer.
  if (handle == nullptr || handle->decode == nullptr) {
    log_error("AudioCodingDecode| the encoder and decoder has not been initialized yet!");
    return MSC_ERR_INVALID_HANDLE;
  }
  int result = handle->decode(handle->decoder, coded, coded_length, out, out_length);
  if (result != MSC_OK) log_error("AudioCodingDecode| call function AuDecode failed, code is %d!", result);
  return result;
}

// Finishes both coders and deletes the handle even when one of them reports an error, so the
// handle must not be used again whatever comes back. The return value is the decoder's result; an
// encoder's failure appears only in the log.
int AudioCodingFini(coding_handle *handle) {
  if (handle == nullptr) {
    log_error("AudioCodingEnd| the encoder and decoder has not been initialized yet!");
    return MSC_ERR_INVALID_HANDLE;
  }
  if (handle->encoder != nullptr) {
    int result = handle->encoder_fini(handle->encoder);
    if (result != MSC_OK) log_error("AudioCodingFini| call function AuEncodeFini failed, code is %d!", result);
  }
  int result = MSC_OK;
  if (handle->decoder != nullptr) {
    result = handle->decoder_fini(handle->decoder);
    if (result != MSC_OK) log_error("AudioCodingFini| call function AuDecodeFini failed, code is %d!", result);
  }
  delete handle;
  return result;
}

// Loads nothing and ignores its arguments, as the Speex functions are called directly;
// AudioCodingStart does not depend on it having run.
int AudioCodingLoadLibs(const char *libraries, int reserved) {
  (void)libraries, (void)reserved;
  return MSC_OK;
}

int AudioCodingUnloadLibs() { return MSC_OK; }
