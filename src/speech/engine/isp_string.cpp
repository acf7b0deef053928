// Byte-string and memory routines of the engine.
// Threads: pure functions, any thread. Locking: none.
#include "speech/engine/isp_string.h"

#include "speech/engine/msc_errors.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Measures, copies, compares, searches and converts NUL-terminated bytes without keeping state
// between calls. The size-taking writers check the room first and answer with a result code, while
// the count-taking ones rely on room the caller guarantees. Plain and case-folded substring
// searches share one matcher, and number parsing and printing work on 32-bit values. Everything
// goes byte by byte, with no regard to locale or to multi-byte characters.
size_t isp_strlen(const char *s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// A null src counts as empty text. With dst_size 4, "abc" fits and "abcd" is refused, because the
// terminator needs the fourth byte.
int isp_strcpy(char *dst, size_t dst_size, const char *src) {
  if (dst == nullptr || dst_size == 0) return MSC_ERR_NO_BUFFER;
  size_t n = src == nullptr ? 0 : isp_strlen(src);
  if (n >= dst_size) {
    dst[0] = '\0';
    return MSC_ERR_NO_BUFFER;
  }
  // The move tolerates src lying inside dst, which a plain copy would not.
  isp_memmove(dst, src, static_cast<long>(n));
  dst[n] = '\0';
  return MSC_OK;
}

int isp_strcat(char *dst, size_t dst_size, const char *src) {
  // The scan for the current end stays within dst_size, so a dst with no terminator ends with used
  // equal to dst_size and is refused below.
  if (dst == nullptr || dst_size == 0) return MSC_ERR_NO_BUFFER;
  size_t used = 0;
  while (used < dst_size && dst[used] != '\0') ++used;
  size_t n = src == nullptr ? 0 : isp_strlen(src);
  // The first test must come first: it keeps dst_size - used above zero. Comparing n with that
  // remainder, rather than adding used and n, cannot overflow.
  if (used >= dst_size || n >= dst_size - used) return MSC_ERR_NO_BUFFER;
  isp_memcpy(dst + used, src, n);
  dst[used + n] = '\0';
  return MSC_OK;
}

char *isp_strncpy(char *dst, const char *src, size_t n) {
  size_t i = 0;
  // The count is tested before the byte is read, so src needs no terminator when it holds at least
  // n bytes. Afterwards i is the number copied, at most n, which is where the terminator goes.
  for (; i < n && src[i] != '\0'; ++i) dst[i] = src[i];
  dst[i] = '\0';
  return dst;
}

char *isp_strncat(char *dst, const char *src, size_t n) {
  isp_strncpy(dst + isp_strlen(dst), src, n);
  return dst;
}

// Takes exactly length bytes without looking for a NUL, so text must have that many readable bytes
// but need not be terminated.
char *isp_strndup(const char *text, size_t length) {
  auto *copy = static_cast<char *>(malloc(length + 1));
  if (copy == nullptr) return nullptr;
  isp_memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char *isp_strdup(const char *text) { return isp_strndup(text, isp_strlen(text)); }

int isp_strcmp(const char *a, const char *b) {
  // Testing one side for NUL is enough: if only b ends, the bytes differ and the loop stops as
  // well.
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<signed char>(*a) - static_cast<signed char>(*b);
}

int isp_tolower(int ch) { return (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 'a' : ch; }

int isp_stricmp(const char *a, const char *b) {
  for (;; ++a, ++b) {
    int ca = isp_tolower(static_cast<unsigned char>(*a));
    int cb = isp_tolower(static_cast<unsigned char>(*b));
    // Reaching ca == 0 here means both texts ended together, since unequal bytes already satisfy
    // the first test; the result is then 0.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

int isp_strncmp(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i] || a[i] == '\0') {
      // Two different bytes differ by 1 to 255 either way, so the low eight bits are never all
      // zero. Narrowing therefore cannot turn a mismatch into 0, which isp_strnstr relies on.
      int diff = static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
      return static_cast<int8_t>(static_cast<uint8_t>(diff & 0xFF));
    }
  }
  return 0;
}

int isp_strnicmp(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = isp_tolower(static_cast<unsigned char>(a[i]));
    int cb = isp_tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

char *isp_strchr(const char *s, int ch) {
  char wanted = static_cast<char>(ch);
  for (;; ++s) {
    // The match is tested before the end, which is what lets a search for 0 return the terminator
    // instead of null.
    if (*s == wanted) return const_cast<char *>(s);
    if (*s == '\0') return nullptr;
  }
}

char *isp_strrchr(const char *s, int ch) {
  char wanted = static_cast<char>(ch);
  if (wanted == '\0') return nullptr;
  const char *last = nullptr;
  for (; *s != '\0'; ++s) {
    if (*s == wanted) last = s;
  }
  return const_cast<char *>(last);
}

char *isp_strpbrk(const char *s, const char *set) {
  for (; *s != '\0'; ++s) {
    for (const char *c = set; *c != '\0'; ++c) {
      if (*s == *c) return const_cast<char *>(s);
    }
  }
  return nullptr;
}

namespace {

// Compares needle with the text at hay only. Running out of needle is a match, so an empty needle
// matches at once; running out of hay first is a mismatch and stops the reading there.
bool matches_at(const char *hay, const char *needle, bool folded) {
  for (; *needle != '\0'; ++hay, ++needle) {
    if (*hay == '\0') return false;
    int a = static_cast<unsigned char>(*hay);
    int b = static_cast<unsigned char>(*needle);
    if (folded ? isp_tolower(a) != isp_tolower(b) : a != b) return false;
  }
  return true;
}

char *search(const char *hay, const char *needle, bool folded) {
  if (hay == nullptr || needle == nullptr) return nullptr;
  for (const char *start = hay;; ++start) {
    // The attempt precedes the end test, so the terminator's position is tried too and an empty
    // needle is found even in an empty text.
    if (matches_at(start, needle, folded)) return const_cast<char *>(start);
    if (*start == '\0') return nullptr;
  }
}

}  // namespace

char *isp_strstr(const char *hay, const char *needle) { return search(hay, needle, false); }

char *isp_stristr(const char *hay, const char *needle) { return search(hay, needle, true); }

char *isp_strnstr(const char *hay, const char *needle, size_t hay_len) {
  if (hay == nullptr || needle == nullptr) return nullptr;
  size_t needle_len = isp_strlen(needle);
  // Keeps the unsigned subtraction in the loop bound from wrapping. With hay_len 5 and a needle of
  // 2, the starts tried are 0 to 3.
  if (needle_len > hay_len) return nullptr;
  for (size_t start = 0; start <= hay_len - needle_len; ++start) {
    if (isp_strncmp(hay + start, needle, needle_len) == 0) return const_cast<char *>(hay + start);
    if (hay[start] == '\0') return nullptr;  // the text ends before the given length
  }
  return nullptr;
}

int isp_strtol(const char *s, char **end, int base) {
  if (base == 0) base = 10;
  const char *p = s;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  int64_t value = 0;
  bool saturated = false;
  for (;; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (base == 16 && *p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (base == 16 && *p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      break;
    }
    // Stops before the decimal multiplication would leave the range: after 214748364 a further
    // digit may be at most 7, or 8 for a negative number, whose limit is 2147483648.
    if (value > 214748364 || (value == 214748364 && digit > (negative ? 8 : 7))) {
      saturated = true;
      break;
    }
    value = value * base + digit;
    // Bases above 10 can pass the 32-bit range below the decimal threshold: saturate as well.
    if (value > (negative ? 2147483648LL : 2147483647LL)) {
      saturated = true;
      break;
    }
  }
  // After saturation p still stands on the digit that did not fit, so end points at it and not
  // past the whole number.
  if (end != nullptr) *end = const_cast<char *>(p);
  if (saturated) return negative ? INT_MIN : INT_MAX;
  return static_cast<int>(negative ? -value : value);
}

int isp_atoi(const char *s) { return isp_strtol(s, nullptr, 10); }

// Digits come out lowest first into scratch and are then written backwards. For -42 in base 10,
// scratch holds "24", needed is 4 and the text is "-42". In base 16, -1 gives "ffffffff".
char *isp_itoa(int value, char *buffer, size_t size, int base) {
  if (base < 2 || base > 36) return nullptr;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char scratch[33];
  size_t count = 0;
  bool negative = base == 10 && value < 0;
  // Negating as unsigned gives 2147483648 for INT_MIN, where negating the int would overflow.
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // The body runs at least once so that 0 yields one digit.
  do {
    scratch[count++] = digits[magnitude % static_cast<uint32_t>(base)];
    magnitude /= static_cast<uint32_t>(base);
  } while (magnitude != 0);
  size_t needed = count + (negative ? 1 : 0) + 1;
  // For a null buffer size is ignored and the block is exactly as long as needed. A given buffer
  // is checked before the first write, so it stays unchanged on failure.
  if (buffer == nullptr) {
    buffer = static_cast<char *>(malloc(needed));
    if (buffer == nullptr) return nullptr;
  } else if (size < needed) {
    return nullptr;
  }
  size_t at = 0;
  if (negative) buffer[at++] = '-';
  while (count > 0) buffer[at++] = scratch[--count];
  buffer[at] = '\0';
  return buffer;
}

char *isp_strlwr(char *s) {
  for (char *p = s; *p != '\0'; ++p) *p = static_cast<char>(isp_tolower(static_cast<unsigned char>(*p)));
  return s;
}

// Zero lengths return before the library call, here and in the copy and byte search below, because
// the library routines require valid pointers even for zero bytes.
void *isp_memset(void *p, int byte, size_t n) { return n == 0 ? p : memset(p, byte, n); }

void *isp_memcpy(void *dst, const void *src, size_t n) { return n == 0 ? dst : memcpy(dst, src, n); }

void *isp_memmove(void *dst, const void *src, long n) {
  // A negative n must be caught before the cast, which would turn it into a huge size.
  if (dst == nullptr || src == nullptr || n <= 0) return dst;
  return memmove(dst, src, static_cast<size_t>(n));
}

int isp_memcmp(const void *a, const void *b, size_t n) {
  const auto *x = static_cast<const unsigned char *>(a);
  const auto *y = static_cast<const unsigned char *>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] - y[i];
  }
  return 0;
}

void *isp_memchr(const void *p, int byte, size_t n) {
  return n == 0 ? nullptr : const_cast<void *>(memchr(p, byte, n));
}
