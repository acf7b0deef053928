// Engine utilities (paths, trimming, splitting, URL splitting, time stamps).
// Threads: any thread. Locking: none.
#include "speech/engine/isp_utils.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Helpers for paths, multi-byte trimming, list splitting, address parsing and time text, all
// keeping no state between calls. Most of the text work happens in buffers the caller owns, either
// rewritten in place or filled within a given size; splitting instead hands out allocated pieces
// that the caller must free. The path routines turn backslashes into slashes before they look for
// separators. The configuration lookup probes the file system, and its answer depends on which
// files can be opened at that moment.
int isp_bit_test(unsigned bit, const uint32_t *words) { return (words[bit / 32] >> (bit % 32)) & 1u; }

int isp_getpid() { return static_cast<int>(getpid()); }

unsigned isp_thread_id() { return static_cast<unsigned>(gettid()); }

// Existence is tested by opening for reading, so a file the process may not read counts as absent.
int isp_file_exists(const char *path) {
  if (path == nullptr) return 0;
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return 0;
  fclose(file);
  return 1;
}

int isp_path_slashes(char *path) {
  if (path == nullptr) return MSC_ERR_INVALID_HANDLE;
  for (char *p = path; *p != '\0'; ++p) {
    if (*p == '\\') *p = '/';
  }
  return MSC_OK;
}

// Extends folder in place and returns it. All checks come before the first write, so null means
// folder is unchanged. For example, "a\b\" and "c.txt" become "a/b/c.txt". An empty folder gives
// "/c.txt".
char *isp_path_join(char *folder, size_t folder_size, const char *name) {
  if (folder == nullptr || name == nullptr) return nullptr;
  size_t folder_len = isp_strlen(folder);
  size_t name_len = isp_strlen(name);
  if (folder_len + name_len >= ISP_MAX_PATH + 1) return nullptr;
  if (folder_len + name_len + 2 > folder_size) return nullptr;  // "/" and the terminator
  isp_path_slashes(folder);
  // Dropping one trailing slash here lets the next step add a slash, or take the one name starts
  // with, without doubling it.
  if (folder_len > 0 && folder[folder_len - 1] == '/') folder[--folder_len] = '\0';
  bool name_has_slash = name[0] == '/' || name[0] == '\\';
  if (!name_has_slash) folder[folder_len++] = '/';
  isp_memcpy(folder + folder_len, name, name_len);
  // The terminator must be in place before the slash conversion, which runs until it finds one.
  // Only the appended part still needs converting.
  folder[folder_len + name_len] = '\0';
  isp_path_slashes(folder + folder_len);
  return folder;
}

// A leading slash, two leading backslashes, or a colon at any position makes the path absolute; a
// single leading backslash does not.
int isp_path_is_absolute(const char *path) {
  if (path == nullptr) return 0;
  if (path[0] == '/') return 1;
  if (path[0] == '\\' && path[1] == '\\') return 1;
  return isp_strchr(path, ':') != nullptr ? 1 : 0;
}

char *isp_path_dirname(char *buffer, size_t size, const char *path) {
  if (buffer == nullptr || path == nullptr) return nullptr;
  // buffer may be path itself, in which case the copy is skipped, size is not used and the path is
  // cut in place.
  if (buffer != path && isp_strcpy(buffer, size, path) != MSC_OK) return nullptr;
  isp_path_slashes(buffer);
  char *last = isp_strrchr(buffer, '/');
  // "/a/b" becomes "/a" and "/a" becomes empty. A path without a slash stays whole.
  if (last != nullptr) *last = '\0';
  return buffer;
}

char *isp_app_name(char *buffer, size_t size) {
  (void)size;
  return buffer;
}

const char *isp_version_text(char *buffer, const char *text) {
  (void)buffer;
  return text;
}

// Tries name as given, then name below "/", and falls back to name when neither opens, so the
// result does not prove that a file exists. A text too long for out leaves out empty.
char *isp_cfg_path(char *out, const char *name, size_t size) {
  if (out == nullptr || name == nullptr || size == 0) return out;
  // This platform gives no application path, so the candidates are the name itself and the
  // name below the root folder.
  if (isp_file_exists(name)) {
    isp_strcpy(out, size, name);
    return out;
  }
  char rooted[ISP_MAX_PATH + 1] = "/";
  if (isp_strcat(rooted, sizeof rooted, name) == MSC_OK && isp_file_exists(rooted)) {
    isp_strcpy(out, size, rooted);
    return out;
  }
  isp_strcpy(out, size, name);
  return out;
}

// Requires a second byte before the terminator, so callers that step two bytes at a time never
// jump over the end of the text.
int isp_is_gbk_lead(const char *text) {
  auto lead = static_cast<unsigned char>(text[0]);
  return text[0] != '\0' && text[1] != '\0' && lead >= 0x80 && lead <= 0xFE ? 1 : 0;
}

// One pass records the first content byte and the position after the last, then moves that span to
// the front. With ' ' as the extra blank, "  ab c " gives first 2, end 6 and "ab c" of length 4;
// inner blanks stay. Bytes up to 31 also count as blank.
size_t isp_trim(char *text, char extra_blank) {
  if (text == nullptr) return 0;
  size_t first = SIZE_MAX;
  size_t end = 0;
  size_t i = 0;
  while (text[i] != '\0') {
    size_t width = 1;
    bool content;
    // Pairs are taken whole so that a second byte is never judged on its own as a blank. The pair
    // A1 A1 is itself treated as blank.
    if (isp_is_gbk_lead(text + i)) {
      width = 2;
      content = !(static_cast<unsigned char>(text[i]) == 0xA1 && static_cast<unsigned char>(text[i + 1]) == 0xA1);
    } else {
      auto ch = static_cast<unsigned char>(text[i]);
      content = ch > 31 && text[i] != extra_blank;
    }
    if (content) {
      if (first == SIZE_MAX) first = i;
      end = i + width;
    }
    i += width;
  }
  if (first == SIZE_MAX) {
    text[0] = '\0';
    return 0;
  }
  size_t length = end - first;
  // Source and target overlap whenever less is cut from the front than is kept, so this has to be
  // a move.
  isp_memmove(text, text + first, static_cast<long>(length));
  text[length] = '\0';
  return length;
}

char *isp_strcpy_bounded(char *destination, const char *source, size_t n) {
  if (destination == nullptr || n < 1) return destination;
  // With both pointers equal, emptying the destination first would destroy the source, so the text
  // is only cut to n - 1 characters.
  if (source == destination) {
    destination[n - 1] = '\0';
    return destination;
  }
  destination[0] = '\0';
  if (source != nullptr) isp_strncat(destination, source, n - 1);
  return destination;
}

// count carries the capacity in and the number of pieces found out. "a,,b" split at "," gives
// three pieces, the middle one empty, and a trailing separator adds an empty last piece. Pieces
// are separate allocations.
int isp_split(const char *text, char **pieces, int *count, const char *separators, int trim) {
  if (count == nullptr) return MSC_ERR_INVALID_HANDLE;
  int capacity = *count;
  *count = 0;
  if (text == nullptr || text[0] == '\0' || separators == nullptr) return MSC_OK;
  int result = MSC_OK;
  const char *start = text;
  for (const char *p = text;; ++p) {
    bool at_end = *p == '\0';
    if (!at_end && isp_strchr(separators, *p) == nullptr) continue;
    char work[ISP_SPLIT_PIECE_SIZE];
    auto length = static_cast<size_t>(p - start);
    // Longer pieces are cut to the work buffer, and trimming happens after the cut.
    if (length > sizeof work - 1) length = sizeof work - 1;
    isp_memcpy(work, start, length);
    work[length] = '\0';
    if (trim) isp_trim(work, ' ');
    if (*count < capacity && pieces != nullptr) {
      pieces[*count] = isp_strdup(work);
      // Leaves count at the pieces already stored, which the caller still has to free.
      if (pieces[*count] == nullptr) return MSC_ERR_NO_BUFFER;
    } else {
      // Counting goes on past the capacity so the caller learns how many slots are needed. count
      // may then exceed the slots filled, so only the first capacity entries may be read or freed.
      result = MSC_ERR_NO_BUFFER;
    }
    ++*count;
    if (at_end) break;
    start = p + 1;
  }
  return result;
}

// Gives the lowest set bit from bit 1 upwards, ignoring bit 0 when others are set: 6 gives 1 and 9
// gives 3. The unsigned copy lets a negative mask be tested up to bit 31.
int log_level_index(int level_mask) {
  auto mask = static_cast<unsigned>(level_mask);
  if (mask <= 1) return 0;
  for (int bit = 1; bit < 32; ++bit) {
    if (mask & (1u << bit)) return bit;
  }
  return 0;
}

namespace {

// Copies length bytes of text into a buffer of size bytes; false when it does not fit.
bool copy_piece(char *out, size_t size, const char *text, size_t length) {
  // Equality is refused too, as the terminator needs one more byte.
  if (length >= size) return false;
  isp_memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

}  // namespace

int parse_url(const char *url, char *host, size_t host_size, int *port, char *path, size_t path_size) {
  log_debug("parse_url| enter.");
  if (url == nullptr || host == nullptr || port == nullptr || path == nullptr) return MSC_ERR_INVALID_HANDLE;
  const char *p = isp_strstr(url, "//");
  p = p == nullptr ? url : p + 2;
  const char *stop = isp_strpbrk(p, ":/");
  if (stop == nullptr) return copy_piece(host, host_size, p, isp_strlen(p)) ? MSC_OK : MSC_ERR_NO_BUFFER;
  if (!copy_piece(host, host_size, p, static_cast<size_t>(stop - p))) return MSC_ERR_NO_BUFFER;
  if (*stop == '/') {
    const char *rest = stop + 1;
    return copy_piece(path, path_size, rest, isp_strlen(rest)) ? MSC_OK : MSC_ERR_NO_BUFFER;
  }
  *port = isp_atoi(stop + 1);
  // The number parser stopped at the first non-digit by itself, so the path is searched for
  // separately from just after the colon.
  const char *slash = isp_strchr(stop + 1, '/');
  if (slash == nullptr) return MSC_OK;
  return copy_piece(path, path_size, slash + 1, isp_strlen(slash + 1)) ? MSC_OK : MSC_ERR_NO_BUFFER;
}

char *isp_format_time_stamp(const isp_local_time *time, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  // Only the milliseconds are padded, giving for example "2024/3/5-7:4:9 007", so these texts do
  // not sort by time. A short buffer cuts the text but keeps it terminated.
  snprintf(buffer, size, "%d/%d/%d-%d:%d:%d %03d", time->year, time->month, time->day, time->hour, time->minute,
           time->second, time->millisecond);
  return buffer;
}

char *isp_time_stamp(char *buffer, size_t size) {
  isp_local_time now{};
  isp_localtime(&now);
  return isp_format_time_stamp(&now, buffer, size);
}
