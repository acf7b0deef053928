/*
 * String helpers for hex and URL coding, lenient number reading, searching, truncation and
 * generated identifiers. Text is taken as UTF-8: truncation counts code points through a table of
 * byte offsets, and case-insensitive search folds both sides to UTF-16 first. Number readers never
 * fail; they return what they could read, or 0. OpenSSL supplies digests and random bytes, ICU the
 * case folding and number grouping.
 */
#include "model/StringHelper.h"

#include <limits>

#include "kit/Clock.h"
#include "kit/Utf8.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Each byte gives two digits, high half first: 0x3f becomes "3f" or "3F", depending on the digit
// table passed in.
std::string hexOf(const unsigned char* bytes, std::size_t count, const char* digits) {
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0f]);
  }
  return out;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Byte offsets of the start of every character, plus the end offset.
std::vector<std::size_t> characterOffsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  offsets.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes that continue a character are skipped, so "aé", three bytes long, yields 0, 1 and the
    // end offset 3. The character count is therefore the size minus one, even for empty text.
    if (!kit::isContinuation(text[i])) offsets.push_back(i);
  }
  offsets.push_back(text.size());
  return offsets;
}

std::u16string foldedCase(std::string_view text) {
  auto folded = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  folded.foldCase();
  // The folded text is copied out because the buffer belongs to the local UnicodeString and dies
  // with it.
  return std::u16string(reinterpret_cast<const char16_t*>(folded.getBuffer()),
                        static_cast<std::size_t>(folded.length()));
}

}  // namespace

// Gives 32 lowercase hex digits, or an empty string when the digest fails, so callers can tell
// failure from a real digest.
std::string md5(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    return {};
  }
  return hexOf(digest, length, kLowerHex);
}

// Runs one digest and draws one random byte, discarding both, so that OpenSSL's one-time setup
// happens here rather than in the first real call.
void prepareDigests() {
  (void)md5({});
  unsigned char byte = 0;
  (void)RAND_bytes(&byte, 1);
}

std::string stringWithHexBytes(std::span<const std::uint8_t> bytes) {
  return hexOf(bytes.data(), bytes.size(), kUpperHex);
}

std::string stringWithHexBytes(std::string_view bytes) {
  return hexOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kUpperHex);
}

std::string URLEncodedString(std::string_view text) {
  std::string out;
  // In the worst case each byte becomes three characters.
  out.reserve(text.size() * 3);
  for (char c : text) {
    // The byte must be unsigned before shifting: a negative char would give a negative table
    // index. Encoding goes byte by byte, so "é" becomes "%C3%A9" and a space "%20".
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kUpperHex[byte >> 4]);
      out.push_back(kUpperHex[byte & 0x0f]);
    }
  }
  return out;
}

// Cuts at whichever of '?' and '#' comes first; with neither, the whole text is returned.
std::string urlWithoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

std::string URLDecodedString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters after the percent sign. A cut-off or malformed one, such
    // as "%4" or "%zz", is copied through unchanged, and '+' stays a plus.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexDigitValue(text[i + 1]);
      const int low = hexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Skips leading white space, takes one optional sign and stops at the first non-digit: " -12ab"
// gives -12, and text without a leading number gives 0. Values out of range stop at the nearest
// limit.
long long longLongValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned long long magnitude = 0;
  // The negative range reaches one further than the positive, so each sign has its own limit.
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<unsigned long long>(text[i] - '0');
    // Tests before multiplying, so nothing overflows. With magnitude 922337203685477580, a next
    // digit 7 still fits the positive limit, while 8 saturates.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    // The lowest value is returned directly because its magnitude does not fit a positive long
    // long and so could not be negated.
    return magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
  }
  return static_cast<long long>(magnitude);
}

// Keeps the low 32 bits rather than saturating: "4294967297" gives 1 and "2147483648" gives
// -2147483648.
int longValue(std::string_view text) {
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(longLongValue(text))));
}

// 10 marks a character that is not a decimal digit.
int digitValue(char c) { return (c >= '0' && c <= '9') ? c - '0' : 10; }

unsigned long long unsignedLongLongValue(std::string_view text) {
  constexpr unsigned long long kMax = std::numeric_limits<unsigned long long>::max();
  unsigned long long value = 0;
  for (char c : text) {
    const int digit = digitValue(c);
    // Non-digits are skipped wherever they stand, so grouped text such as "1,234" reads as 1234. A
    // minus sign is dropped as well.
    if (digit >= 10) continue;
    const auto d = static_cast<unsigned long long>(digit);
    // Saturates like longLongValue: a number too large reads as the largest, never as a wrapped one.
    if (value > (kMax - d) / 10) return kMax;
    value = value * 10 + d;
  }
  return value;
}

std::string stringWithFormattedUnsignedInteger(unsigned long long number) {
  UErrorCode status = U_ZERO_ERROR;
  // Grouping follows the default locale, for example 1234567 as "1,234,567" in English. Without a
  // formatter the plain digits are returned.
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
  if (U_FAILURE(status) || !format) return std::to_string(number);
  icu::UnicodeString formatted;
  format->format(static_cast<int64_t>(number), formatted);
  std::string out;
  formatted.toUTF8String(out);
  return out;
}

bool containsString(std::string_view text, std::string_view part) {
  return containsString(text, part, CompareOptions::caseInsensitive);
}

bool containsString(std::string_view text, std::string_view part, CompareOptions options) {
  if (options == CompareOptions::caseSensitive) return text.find(part) != std::string_view::npos;
  // Folding can change the length, as "ß" becomes "ss", so both sides are folded before the
  // search. An empty part is always found.
  return foldedCase(text).find(foldedCase(part)) != std::u16string::npos;
}

std::string stringByTruncatingToLength(std::string_view text, std::size_t length) {
  return stringByTruncatingToLength(text, length, TruncationDirection::end);
}

std::string stringByTruncatingToLength(std::string_view text, std::size_t length, TruncationDirection direction) {
  return stringByTruncatingToLength(text, length, direction, "...");
}

std::string stringByTruncatingToLength(std::string_view text, std::size_t length, TruncationDirection direction,
                                       std::string_view ellipsis) {
  const auto offsets = characterOffsets(text);
  const std::size_t count = offsets.size() - 1;
  if (count <= length) return std::string(text);
  const std::size_t ellipsisLength = characterOffsets(ellipsis).size() - 1;
  // Cutting at table offsets never splits a character. The min keeps the index inside the table.
  auto firstChars = [&](std::size_t n) { return text.substr(0, offsets[std::min(n, count)]); };
  auto lastChars = [&](std::size_t n) { return text.substr(offsets[count - std::min(n, count)]); };
  // Makes room for the ellipsis, stopping at 0 because the unsigned subtraction would otherwise
  // wrap. For "abcdefghij" and length 7 it keeps 4: "abcd..." at the end, "...ghij" at the start.
  auto keep = [&](std::size_t n) { return n > ellipsisLength ? n - ellipsisLength : 0; };
  std::string out;
  switch (direction) {
    case TruncationDirection::start:
      out.append(ellipsis).append(lastChars(keep(length)));
      break;
    case TruncationDirection::middle:
      out.append(firstChars(keep(length / 2 + 1))).append(ellipsis).append(lastChars(length / 2));
      break;
    default:
      out.append(firstChars(keep(length))).append(ellipsis);
      break;
  }
  return out;
}

std::string createUUID() {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(kit::now().time_since_epoch()).count();
  std::int32_t random = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random);
  // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32 bits.
  const long long magnitude = random < 0 ? -static_cast<long long>(random) : random;
  return std::to_string(micros) + std::to_string(magnitude);
}

std::string generateNonce() {
  unsigned char bytes[16];
  RAND_bytes(bytes, sizeof bytes);
  // The masks replace just the marker bits and leave the rest random: 0xA7 becomes 0x47 here, and
  // 0xFF becomes 0xBF below. The result is 32 uppercase digits without dashes.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return hexOf(bytes, sizeof bytes, kUpperHex);
}
