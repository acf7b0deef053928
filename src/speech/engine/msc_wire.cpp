// Wire utilities: item splitting, MD5 text, IPv4 resolution.
// Threads: any thread; msp_dns blocks for the lookup. Locking: none.
#include "speech/engine/msc_wire.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netdb.h>
#include <openssl/evp.h>
#include <sys/socket.h>

namespace {

// Turns caller input into short terminated strings in caller-owned buffers, with no state kept
// between calls. Splitting an item only moves pointers over the untouched input and copies both
// parts at the end through one bounds-checked helper. The digest and the address lookup are
// independent of it and of each other.
bool copy_part(char *out, size_t size, const char *begin, const char *end) {
  auto length = static_cast<size_t>(end - begin);
  // Equal length is refused too, as the terminator needs a byte: a 16-byte buffer takes at most 15
  // characters.
  if (length >= size) return false;
  isp_memcpy(out, begin, length);
  out[length] = '\0';
  return true;
}

}  // namespace

int obtain_attrib_and_value(const char *item, char *name, size_t name_size, char *value, size_t value_size,
                            const char *separators, int trim) {
  if (item == nullptr || name == nullptr || value == nullptr || separators == nullptr) return MSC_ERR_INVALID_HANDLE;
  const char *separator = isp_strpbrk(item, separators);
  // With "=" as separator, "=5" fails here, while "a=" passes and, without trim, yields an empty
  // value.
  if (separator == nullptr || separator == item) return MSC_ERR_INVALID_ARG;
  const char *name_begin = item;
  const char *name_end = separator;
  const char *value_begin = separator + 1;
  // The value runs to the end of the item, later separators included: "a=b=c" gives "a" and "b=c".
  const char *value_end = value_begin + isp_strlen(value_begin);
  if (trim) {
    while (name_begin < name_end && isp_is_blank(*name_begin)) ++name_begin;
    while (name_end > name_begin && isp_is_blank(name_end[-1])) --name_end;
    while (value_begin < value_end && isp_is_blank(*value_begin)) ++value_begin;
    while (value_end > value_begin && isp_is_blank(value_end[-1])) --value_end;
    // A name made only of blanks gets past the earlier separator check and is caught here.
    if (name_begin == name_end || value_begin == value_end) return MSC_ERR_INVALID_ARG;
  }
  // The name is copied first, so it may already be written when the value does not fit.
  if (!copy_part(name, name_size, name_begin, name_end) || !copy_part(value, value_size, value_begin, value_end)) {
    return MSC_ERR_INVALID_VALUE;
  }
  return MSC_OK;
}

char *md5_hex_string(const void *bytes, size_t length, char *out) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  // A failed digest leaves this empty string, the caller's only sign of failure, since out is
  // returned either way.
  out[0] = '\0';
  if (EVP_Digest(bytes, length, digest, &digest_length, EVP_md5(), nullptr) != 1 || digest_length != 16) return out;
  static const char hex[] = "0123456789abcdef";
  for (unsigned i = 0; i < digest_length; ++i) {
    // High half first: byte 0xA7 at index 3 becomes 'a' at 6 and '7' at 7.
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 0x0F];
  }
  out[2 * digest_length] = '\0';
  return out;
}

int msp_dns(const char *host, char *out) {
  if (host == nullptr || out == nullptr) return -1;
  in_addr parsed{};
  if (inet_pton(AF_INET, host, &parsed) == 1) {
    return isp_strcpy(out, MSC_IPV4_TEXT_SIZE, host) == MSC_OK ? 0 : -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Fixing the socket type avoids one entry per type for the same address.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return -1;
  int result = -1;
  for (addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET) continue;
    const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ai_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, out, MSC_IPV4_TEXT_SIZE) != nullptr) {
      result = 0;
      break;
    }
  }
  // The text in out is a copy, so the list can go.
  freeaddrinfo(found);
  return result;
}

const char *msp_module_path() { return nullptr; }
