// Text codecs of MSSP messages: percent-encoding of parameters and the Base64 variant of the
// key section ("^" in place of "+").
// Threads: pure functions, any thread. Locking: none.
#pragma once

#include <cstddef>

// The value of a hex digit (either case), or -1.
int mssp_hex_value(char ch);

// Letters and digits stay, a blank becomes "+", every other byte "%XX" (upper-case hex).
// The output and its terminator must fit capacity: 0, or 10117 with no usable output.
// out_length (may be null) gets the encoded length.
int mssp_url_encode(const char *src, size_t length, char *dst, size_t capacity, size_t *out_length);
// "%XX" (either case) gives the byte; "%" and two characters that are not both hex digits are
// dropped; a "%" with fewer than two characters after it is copied with what follows; "+" gives
// a blank. 0, or 10117 when the output and its terminator exceed capacity.
int mssp_url_decode(const char *src, size_t length, char *dst, size_t capacity, size_t *out_length);

// Capacity that key_base64_encode needs for length input bytes (terminator included).
size_t key_base64_encoded_size(size_t length);
int key_base64_encode(const unsigned char *src, size_t length, char *dst, size_t capacity, size_t *out_length);
// Trailing "=" are ignored; a last group of 2 or 3 characters gives 1 or 2 bytes. 10109 for a
// character outside the alphabet or a lone last character; 10117 when capacity is too small.
int key_base64_decode(const char *src, size_t length, unsigned char *dst, size_t capacity, size_t *out_length);
