#pragma once
// Small helpers on text and bytes shared by the whole app: the text digest behind cache keys,
// request tokens and the stored password digest, URL escaping, hex, numbers from text,
// containment, truncation and identifiers. Text is UTF-8; lengths count characters (code points).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// MD5 of the text's bytes as 32 lower-case hex digits. Callers rely on the lower-case form.
std::string md5(std::string_view text);
// Sets up what the first md5 and the first random bytes would otherwise set up themselves, a few
// milliseconds of the cryptography library's own start (its configuration, the digest and the
// random generator): for a worker to do early, while the caller goes on. Any thread, any number of
// times.
void prepareDigests();

// Each byte as two upper-case hex digits, in order.
std::string stringWithHexBytes(std::span<const std::uint8_t> bytes);
std::string stringWithHexBytes(std::string_view bytes);

// Percent-escapes everything but ASCII letters, digits and "-._~" (so "!*'();:@&=+$,/?%#[]" and
// every non-ASCII byte are escaped), with upper-case hex.
std::string URLEncodedString(std::string_view text);
// Replaces every well-formed "%XX" escape by its byte; anything else stays as it is.
std::string URLDecodedString(std::string_view text);

// A signed decimal number after optional leading white space; 0 when there is none. Saturates.
long long longLongValue(std::string_view text);
// longLongValue cut to its low 32 bits.
int longValue(std::string_view text);
// 0..9 for '0'..'9', 10 for anything else.
int digitValue(char c);
// Every non-digit is skipped; the digits accumulate as value * 10 + digit, saturating at
// ULLONG_MAX.
unsigned long long unsignedLongLongValue(std::string_view text);
// The number with the current locale's digit grouping ("1,234,567" in English).
std::string stringWithFormattedUnsignedInteger(unsigned long long number);

// Case-insensitive containment (full Unicode case folding).
bool containsString(std::string_view text, std::string_view part);
enum class CompareOptions { caseSensitive, caseInsensitive };
bool containsString(std::string_view text, std::string_view part, CompareOptions options);

// The address up to its query or fragment: what a log line may show of it, and what two addresses
// are compared on (a query or a fragment can carry an authorization code or a token).
std::string urlWithoutQuery(std::string_view url);

enum class TruncationDirection { start = 0, middle = 1, end = 2 };
// A text of at most `length` characters comes back unchanged; otherwise it is cut to `length`
// characters with the ellipsis at the start, in the middle or at the end.
std::string stringByTruncatingToLength(std::string_view text, std::size_t length);
std::string stringByTruncatingToLength(std::string_view text, std::size_t length, TruncationDirection direction);
std::string stringByTruncatingToLength(std::string_view text, std::size_t length, TruncationDirection direction,
                                       std::string_view ellipsis);

// Microseconds since 1970 followed by the absolute value of a random 32-bit number.
std::string createUUID();
// A fresh random UUID's 32 upper-case hex digits without dashes.
std::string generateNonce();
