// The engine's byte-string and memory routines on NUL-terminated 8-bit text.
// Threads: pure functions, callable from any thread. Locking: none.
// Every routine that writes text either takes the destination's size or a count whose room
// the caller guarantees (documented per routine); nothing copies without a bound.
#pragma once

#include <cstddef>

size_t isp_strlen(const char *s);
// A space or a tab: what header and parameter text may pad its names and values with.
inline bool isp_is_blank(char ch) { return ch == ' ' || ch == '\t'; }
// Copies src into dst of dst_size bytes. 0, or 10117 (dst left empty) when src does not fit.
int isp_strcpy(char *dst, size_t dst_size, const char *src);
// Appends src to the text in dst of dst_size bytes. 0, or 10117 (dst unchanged) when it does not fit.
int isp_strcat(char *dst, size_t dst_size, const char *src);
// Copies at most n characters, stops after a NUL and always terminates: dst must hold n + 1
// bytes, so callers with a buffer of size S pass S - 1. Never pads.
char *isp_strncpy(char *dst, const char *src, size_t n);
// Appends at most n characters and terminates: n + 1 bytes of room after the current text.
char *isp_strncat(char *dst, const char *src, size_t n);

int isp_strcmp(const char *a, const char *b);   // signed-character difference
int isp_stricmp(const char *a, const char *b);  // ASCII-folded, unsigned bytes
// A malloc'd copy of the first length bytes of text, terminated (free with free()); null
// without memory. isp_strdup copies the whole text.
char *isp_strndup(const char *text, size_t length);
char *isp_strdup(const char *text);

int isp_strncmp(const char *a, const char *b, size_t n);  // difference as an 8-bit signed value
int isp_strnicmp(const char *a, const char *b, size_t n);

char *isp_strchr(const char *s, int ch);   // ch 0 finds the terminator
char *isp_strrchr(const char *s, int ch);  // ch 0 gives null
char *isp_strpbrk(const char *s, const char *set);
char *isp_strstr(const char *hay, const char *needle);  // empty needle matches at hay
// As isp_strstr, trying only start positions 0 .. hay_len - strlen(needle).
char *isp_strnstr(const char *hay, const char *needle, size_t hay_len);
char *isp_stristr(const char *hay, const char *needle);

// Decimal or hexadecimal number: base 0 means 10, blanks and tabs skipped, one sign, "0x"
// skipped in base 16, saturates at the 32-bit limits. end (may be null) gets the stop position.
int isp_strtol(const char *s, char **end, int base);
int isp_atoi(const char *s);

// Size that always holds isp_itoa's text (32 binary digits, a sign and the terminator).
constexpr size_t ISP_ITOA_SIZE = 34;
// Writes value in base 2..36 (only base 10 shows a sign; other bases take the value as unsigned).
// With a null buffer a new block is allocated (free with free()); else the buffer of size bytes
// is used, and a text that does not fit gives null. A base outside 2..36 gives null.
char *isp_itoa(int value, char *buffer, size_t size, int base);

int isp_tolower(int ch);
char *isp_strlwr(char *s);

void *isp_memset(void *p, int byte, size_t n);
void *isp_memcpy(void *dst, const void *src, size_t n);  // no overlap
void *isp_memmove(void *dst, const void *src, long n);   // null or n <= 0 copies nothing
int isp_memcmp(const void *a, const void *b, size_t n);  // unsigned difference
void *isp_memchr(const void *p, int byte, size_t n);
