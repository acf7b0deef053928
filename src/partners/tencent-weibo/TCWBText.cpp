/*
 * Recovers readable text from replies in either of two encodings and makes file names from user
 * names. replyText() runs the strict UTF-8 check first and falls back to an iconv conversion.
 */
#include "partners/tencent-weibo/TCWBText.h"

#include <iconv.h>

#include <cerrno>

#include "model/StringHelper.h"

namespace tcwb {

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t value = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      value = c & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a character cut off at the end is refused
    // without reading past the view.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by sequence length; the first two entries are fillers. C0 AF decodes to 0x2F, below
    // the 0x80 that two bytes must reach, so it is refused as overlong.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::optional<std::string> gb18030ToUtf8(std::string_view bytes) {
  iconv_t converter = iconv_open("UTF-8", "GB18030");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  std::size_t done = 0;
  bool ok = true;
  while (inLeft > 0) {
    // Recomputed on each pass because resize() may move the buffer; done marks how much of it is
    // already filled.
    char* outAt = out.data() + done;
    std::size_t outLeft = out.size() - done;
    const std::size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    done = out.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) continue;
    // A full buffer is no failure: iconv has advanced in and inLeft past what it converted, so the
    // loop doubles the space and goes on. Bad or cut-off input ends the conversion.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;
    break;
  }
  iconv_close(converter);
  if (!ok) return std::nullopt;
  out.resize(done);
  return out;
}

std::optional<std::string> replyText(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return gb18030ToUtf8(bytes);
}

}  // namespace tcwb

std::string tcwbSafeFileName(const std::string& name) {
  std::string safe = URLEncodedString(name);
  if (safe.empty()) return "%00";
  // ".profile" becomes "%2Eprofile", which also rules out hidden names.
  if (safe.front() == '.') safe.replace(0, 1, "%2E");
  return safe;
}
