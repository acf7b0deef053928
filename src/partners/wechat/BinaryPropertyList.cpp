/*
 * Encodes a value as a binary property list and decodes one. The bytes run in this order: an
 * 8-byte magic, the objects, a table with each object's offset from the first byte, and a 32-byte
 * trailer that locates the table. Writer counts the objects first, since their number sets how
 * wide references are, then writes depth first and notes offsets as it goes. Reader starts from
 * the trailer, checks sizes and offsets against the bytes it has, and then unfolds objects by
 * reference from the top one. A Writer or Reader serves one run.
 */
#include "partners/wechat/BinaryPropertyList.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wechat::plist {
namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerBytes = 32;
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// ---- text: UTF-8 <-> UTF-16 ---------------------------------------------------------------------

std::u16string utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Stays like this, with length 1, when the byte cannot start a sequence, so each bad byte
    // becomes one replacement character and decoding resumes at the next.
    char32_t code = 0xFFFD;
    std::size_t length = 1;
    if (c < 0x80) {
      code = c;
    } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
      length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
      code = c & (0x7F >> length);
      // Checked before the loop, which would otherwise read past the end of text cut off in
      // mid-sequence.
      bool ok = i + length <= text.size();
      for (std::size_t k = 1; ok && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        ok = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
      }
      if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
        length = 1;
      }
    }
    i += length;
    if (code >= 0x10000) {
      // Beyond the basic plane a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose
      // top bits 0x3D give 0xD83D and low bits 0x200 give 0xDE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

// Expects a code point up to 0x10FFFF that is no surrogate; fromUtf16 replaces lone ones first.
// U+00E9 comes out as C3 A9.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// ---- writing ------------------------------------------------------------------------------------

class Writer {
 public:
  kit::Result<std::string> run(const kit::Value& top) {
    // Has to run first: it rejects what cannot be written, and the total fixes the reference width
    // used while writing.
    if (auto counted = count(top, 0); !counted) return std::unexpected(counted.error());
    refBytes_ = objects_ < 256 ? 1 : objects_ < 65536 ? 2 : 4;
    body_ = std::string(kMagic);
    std::size_t next = 0;
    writeObject(top, next);
    const std::size_t tableOffset = body_.size();
    // The table starts after the last object, so a width that holds its offset holds each object's
    // too.
    const std::size_t offsetBytes = tableOffset < 256            ? 1
                                    : tableOffset < 65536        ? 2
                                    : tableOffset < (1ull << 32) ? 4
                                                                 : 8;
    for (std::size_t offset : offsets_) appendBigEndian(body_, offset, offsetBytes);
    // The trailer: 6 zeros, 2 widths and three 8-byte numbers make 32 bytes, in the positions
    // Reader::run picks them from. The top object is 0, as writeObject numbers it first. An empty
    // dictionary gives 8 + 1 + 1 + 32 = 42 bytes.
    body_.append(6, '\0');
    body_.push_back(static_cast<char>(offsetBytes));
    body_.push_back(static_cast<char>(refBytes_));
    appendBigEndian(body_, objects_, 8);
    appendBigEndian(body_, 0, 8);
    appendBigEndian(body_, tableOffset, 8);
    return std::move(body_);
  }

 private:
  // Counts the objects (every value is written once, keys included) and checks what can be written.
  kit::Result<void> count(const kit::Value& value, int depth) {
    if (depth > kMaxDepth) return kit::fail(kit::ErrorCode::InvalidArgument, "property list nested too deep");
    ++objects_;
    switch (value.type()) {
      case kit::Value::Type::Null:
        return kit::fail(kit::ErrorCode::InvalidArgument, "a property list holds no null");
      case kit::Value::Type::Array:
        for (const auto& item : *value.asArray())
          if (auto r = count(item, depth + 1); !r) return r;
        return {};
      case kit::Value::Type::Dictionary:
        for (const auto& [key, item] : *value.asDictionary()) {
          // The key is an object of its own; objectsIn and writeDictionary count it likewise, and
          // the three must agree or references go astray.
          ++objects_;
          if (auto r = count(item, depth + 1); !r) return r;
        }
        return {};
      default:
        return {};
    }
  }

  static void appendBigEndian(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = bytes; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }

  // A marker with its count: in the low nibble, or 0xF and an integer object after it.
  void appendMarker(unsigned char kind, std::size_t count) {
    if (count < 15) {
      body_.push_back(static_cast<char>(kind | count));
      return;
    }
    // Twenty ASCII characters start with 5F 10 14: 0xF in the nibble, then the integer 20. That
    // integer is part of this object and gets no entry in offsets_.
    body_.push_back(static_cast<char>(kind | 0xF));
    appendInteger(static_cast<std::int64_t>(count));
  }

  // Narrow widths are unsigned when read back, so a negative number takes the full 8 bytes: 200 is
  // 10 C8, while -1 is 13 and eight FF bytes.
  void appendInteger(std::int64_t value) {
    if (value >= 0 && value < 0x100) {
      body_.push_back('\x10');
      appendBigEndian(body_, static_cast<std::uint64_t>(value), 1);
    } else if (value >= 0 && value < 0x10000) {
      body_.push_back('\x11');
      appendBigEndian(body_, static_cast<std::uint64_t>(value), 2);
    } else if (value >= 0 && value < 0x100000000LL) {
      body_.push_back('\x12');
      appendBigEndian(body_, static_cast<std::uint64_t>(value), 4);
    } else {
      body_.push_back('\x13');
      appendBigEndian(body_, static_cast<std::uint64_t>(value), 8);
    }
  }

  void appendDouble(unsigned char marker, double value) {
    body_.push_back(static_cast<char>(marker));
    appendBigEndian(body_, std::bit_cast<std::uint64_t>(value), 8);
  }

  // Writes `value` as object `index` (and its children after it); `next` is the next free index.
  void writeObject(const kit::Value& value, std::size_t& next) {
    // Objects are numbered in the order written, which is the order writeArray and writeDictionary
    // predict; the offset is noted before the marker goes in.
    const std::size_t index = next++;
    if (offsets_.size() <= index) offsets_.resize(index + 1);
    offsets_[index] = body_.size();
    switch (value.type()) {
      case kit::Value::Type::Bool:
        body_.push_back(*value.asBool() ? '\x09' : '\x08');
        return;
      case kit::Value::Type::Integer:
        appendInteger(*value.asInteger());
        return;
      case kit::Value::Type::Double:
        appendDouble(0x23, *value.asDouble());
        return;
      case kit::Value::Type::Date:
        // Dates in the list count seconds from the start of 2001, so 978307200 seconds since 1970
        // is stored as 0.
        appendDouble(0x33, value.asDate()->secondsSince1970 - kSecondsFrom1970To2001);
        return;
      case kit::Value::Type::Bytes:
        appendMarker(0x40, value.asBytes()->data.size());
        body_ += value.asBytes()->data;
        return;
      case kit::Value::Type::String:
        writeString(*value.asString());
        return;
      case kit::Value::Type::Array:
        writeArray(*value.asArray(), next);
        return;
      case kit::Value::Type::Dictionary:
        writeDictionary(*value.asDictionary(), next);
        return;
      case kit::Value::Type::Null:
        return;  // refused by count()
    }
  }

  void writeString(const std::string& text) {
    if (isAscii(text)) {
      appendMarker(0x50, text.size());
      body_ += text;
      return;
    }
    const std::u16string units = utf16(text);
    // The count is in UTF-16 units, not bytes: a lone U+00E9 is 61 00 E9.
    appendMarker(0x60, units.size());
    for (char16_t unit : units) appendBigEndian(body_, unit, 2);
  }

  // A container's references come first, so the children's indexes are known in advance: a
  // child's index is `next` plus the objects of the children written before it.
  static std::size_t objectsIn(const kit::Value& value) {
    // Counts as count() does. [1, {"a": 2}] has 5: the array, 1, the dictionary, its key and 2.
    std::size_t n = 1;
    if (const auto* array = value.asArray())
      for (const auto& item : *array) n += objectsIn(item);
    if (const auto* dictionary = value.asDictionary())
      for (const auto& [key, item] : *dictionary) n += 1 + objectsIn(item);
    return n;
  }

  void writeArray(const kit::Array& array, std::size_t& next) {
    appendMarker(0xA0, array.size());
    // For [1, {"a": 2}] at the top, the array is 0 and its references are 1 and 2, as the number
    // takes one index; the dictionary's key and value then become 3 and 4. The last loop must
    // write in the same order.
    std::size_t child = next;
    for (const auto& item : array) {
      appendBigEndian(body_, child, refBytes_);
      child += objectsIn(item);
    }
    for (const auto& item : array) writeObject(item, next);
  }

  void writeDictionary(const kit::Dictionary& dictionary, std::size_t& next) {
    appendMarker(0xD0, dictionary.size());
    // Keys take the first indexes, then each value with its children.
    std::size_t child = next;
    // With `next` at 5 and two entries, the keys are 5 and 6 and the first value is 7.
    for (std::size_t i = 0; i < dictionary.size(); ++i) appendBigEndian(body_, child++, refBytes_);
    for (const auto& [key, item] : dictionary) {
      appendBigEndian(body_, child, refBytes_);
      child += objectsIn(item);
    }
    for (const auto& [key, item] : dictionary) writeObject(kit::Value(key), next);
    for (const auto& [key, item] : dictionary) writeObject(item, next);
  }

  std::string body_;
  std::vector<std::size_t> offsets_;
  std::size_t objects_ = 0;
  std::size_t refBytes_ = 1;
};

// ---- reading ------------------------------------------------------------------------------------

class Reader {
 public:
  // Keeps a view, so the bytes must outlive run(). The result holds copies.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  kit::Result<kit::Value> run() {
    if (bytes_.size() > kMaxBytes) return bad("property list too large");
    // Asks for at least 40 bytes, so that cutting off the trailer below cannot underflow.
    if (bytes_.size() < kMagic.size() + kTrailerBytes || !bytes_.starts_with(kMagic))
      return bad("not a binary property list");
    const std::string_view trailer = bytes_.substr(bytes_.size() - kTrailerBytes);
    offsetBytes_ = static_cast<unsigned char>(trailer[6]);
    refBytes_ = static_cast<unsigned char>(trailer[7]);
    const std::uint64_t objects = bigEndian(trailer.substr(8, 8));
    const std::uint64_t top = bigEndian(trailer.substr(16, 8));
    const std::uint64_t tableOffset = bigEndian(trailer.substr(24, 8));
    // Comes before the division by offsetBytes_ below, which must not be zero.
    if (!validWidth(offsetBytes_) || !validWidth(refBytes_)) return bad("bad integer sizes in the trailer");
    if (objects == 0 || objects > kMaxObjects) return bad("bad object count");
    if (top >= objects) return bad("top object outside the list");
    objectsEnd_ = bytes_.size() - kTrailerBytes;
    // Dividing the room left avoids the overflow that objects times width could have. The order
    // counts: the subtraction is valid only once the table is known to start no later than the
    // trailer.
    if (tableOffset < kMagic.size() || tableOffset > objectsEnd_ ||
        (objectsEnd_ - tableOffset) / offsetBytes_ < objects)
      return bad("offset table outside the list");
    // From here the limit is the table's start, so no object's content can run into the table.
    objectsEnd_ = static_cast<std::size_t>(tableOffset);
    offsets_.resize(static_cast<std::size_t>(objects));
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
      // Each offset must land between the magic and the table, so object() can read the marker
      // byte there without another check.
      offsets_[i] = bigEndian(bytes_.substr(static_cast<std::size_t>(tableOffset) + i * offsetBytes_, offsetBytes_));
      if (offsets_[i] < kMagic.size() || offsets_[i] >= objectsEnd_) return bad("object offset outside the list");
    }
    inProgress_.assign(offsets_.size(), false);
    return object(static_cast<std::size_t>(top), 0);
  }

 private:
  static kit::Result<kit::Value> bad(std::string why) { return kit::fail(kit::ErrorCode::Parse, std::move(why)); }
  static bool validWidth(unsigned w) { return w == 1 || w == 2 || w == 4 || w == 8; }
  static std::uint64_t bigEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (unsigned char c : bytes) value = (value << 8) | c;
    return value;
  }

  // The count of a marker at `at` (low nibble, or an integer object after 0xF); moves `at` past it.
  kit::Result<std::uint64_t> count(unsigned char marker, std::size_t& at) {
    // For 5F 10 14 the nibble is 0xF and the size code 0 means one byte, so n is 20 and `at` moves
    // on by two.
    if ((marker & 0xF) != 0xF) return marker & 0xF;
    if (at >= objectsEnd_) return std::unexpected(kit::Error{kit::ErrorCode::Parse, "count outside the list"});
    const auto intMarker = static_cast<unsigned char>(bytes_[at]);
    if ((intMarker & 0xF0) != 0x10 || (intMarker & 0xF) > 3)
      return std::unexpected(kit::Error{kit::ErrorCode::Parse, "bad count"});
    const std::size_t width = std::size_t{1} << (intMarker & 0xF);
    if (objectsEnd_ - at - 1 < width)
      return std::unexpected(kit::Error{kit::ErrorCode::Parse, "count outside the list"});
    const std::uint64_t n = bigEndian(bytes_.substr(at + 1, width));
    at += 1 + width;
    return n;
  }

  // `n` items of `width` bytes each fit between `at` and the offset table.
  bool fits(std::size_t at, std::uint64_t n, std::size_t width) const {
    // Divides, so that a huge `n` cannot overflow a product.
    return at <= objectsEnd_ && n <= (objectsEnd_ - at) / width;
  }

  kit::Result<kit::Value> object(std::size_t index, int depth) {
    if (index >= offsets_.size()) return bad("object reference outside the list");
    if (depth > kMaxDepth) return bad("property list nested too deep");
    // Counts visits, not distinct objects: ten nested arrays, each but the last naming the next
    // one twice, unfold into 1023 arrays, so the object count alone would not bound the result.
    if (++values_ > kMaxValues) return bad("property list unfolds into too many values");
    // Only containers still being read are marked, so an object shared by two parents may be read
    // twice.
    if (inProgress_[index]) return bad("object references form a cycle");
    std::size_t at = static_cast<std::size_t>(offsets_[index]);
    const auto marker = static_cast<unsigned char>(bytes_[at++]);
    const unsigned kind = marker >> 4;
    switch (kind) {
      case 0x0:
        if (marker == 0x08) return kit::Value(false);
        if (marker == 0x09) return kit::Value(true);
        return bad("unsupported simple object");
      case 0x1: {
        const std::size_t width = std::size_t{1} << (marker & 0xF);
        if ((marker & 0xF) > 3 || !fits(at, 1, width)) return bad("bad integer");
        const std::uint64_t raw = bigEndian(bytes_.substr(at, width));
        // Matches appendInteger: 8 bytes are signed, narrower ones unsigned, so 10 FF is 255.
        return kit::Value(width == 8 ? static_cast<long long>(static_cast<std::int64_t>(raw))
                                     : static_cast<long long>(raw));
      }
      case 0x2:
      case 0x3: {
        const unsigned sizeCode = marker & 0xF;
        if ((kind == 0x3 && marker != 0x33) || (sizeCode != 2 && sizeCode != 3)) return bad("bad real or date");
        const std::size_t width = std::size_t{1} << sizeCode;
        if (!fits(at, 1, width)) return bad("real outside the list");
        const std::uint64_t raw = bigEndian(bytes_.substr(at, width));
        const double value = width == 8 ? std::bit_cast<double>(raw)
                                        : static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        if (kind == 0x3) return kit::Value(kit::Date{value + kSecondsFrom1970To2001});
        return kit::Value(value);
      }
      case 0x4:
      case 0x5:
      case 0x6: {
        auto n = count(marker, at);
        if (!n) return std::unexpected(n.error());
        const std::size_t width = kind == 0x6 ? 2 : 1;
        if (!fits(at, *n, width)) return bad("text or data outside the list");
        const std::string_view raw = bytes_.substr(at, static_cast<std::size_t>(*n) * width);
        if (kind == 0x4) return kit::Value(kit::Bytes{std::string(raw)});
        // Writer uses kind 5 for ASCII; higher bytes are taken as Latin-1 here, so that the result
        // is still valid UTF-8.
        return kit::Value(kind == 0x5 ? latin1(raw) : fromUtf16(raw));
      }
      case 0xA:
      case 0xD:
        return container(index, marker, at, depth);
      default:
        return bad("unsupported object kind");
    }
  }

  kit::Result<kit::Value> container(std::size_t index, unsigned char marker, std::size_t at, int depth) {
    auto n = count(marker, at);
    if (!n) return std::unexpected(n.error());
    const bool dictionary = (marker >> 4) == 0xD;
    const std::uint64_t refs = dictionary ? *n * 2 : *n;
    // The doubling above can wrap for a huge count, which is why *n itself is checked too before
    // refs is relied on.
    if (*n > kMaxObjects || !fits(at, refs, refBytes_)) return bad("references outside the list");
    auto ref = [&](std::uint64_t i) {
      return static_cast<std::size_t>(
          bigEndian(bytes_.substr(at + static_cast<std::size_t>(i) * refBytes_, refBytes_)));
    };
    // Set before the children are read, so that a path back here is caught. An error return leaves
    // it set, which does not matter as the whole read then stops.
    inProgress_[index] = true;
    kit::Value result = dictionary ? kit::Value(kit::Dictionary{}) : kit::Value(kit::Array{});
    for (std::uint64_t i = 0; i < *n; ++i) {
      // The keys' references come first, then the values': with 3 entries, key 1 is reference 1
      // and its value reference 4. A key met twice keeps the later value.
      auto value = object(ref(dictionary ? *n + i : i), depth + 1);
      if (!value) return value;
      if (!dictionary) {
        result.asArray()->push_back(std::move(*value));
        continue;
      }
      auto key = object(ref(i), depth + 1);
      if (!key) return key;
      if (!key->asString()) return bad("a dictionary key that is no text");
      (*result.asDictionary())[*key->asString()] = std::move(*value);
    }
    // Cleared so that another parent may refer to this container again.
    inProgress_[index] = false;
    return result;
  }

  static std::string latin1(std::string_view raw) {
    std::string out;
    for (unsigned char c : raw) appendUtf8(out, c);
    return out;
  }

  static std::string fromUtf16(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
      char32_t unit = static_cast<char32_t>(bigEndian(raw.substr(i, 2)));
      // Reads the second half just if it is there: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. A half without its partner becomes U+FFFD.
      if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < raw.size()) {
        const auto low = static_cast<char32_t>(bigEndian(raw.substr(i + 2, 2)));
        if (low >= 0xDC00 && low < 0xE000) {
          appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          i += 2;
          continue;
        }
      }
      appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return out;
  }

  std::string_view bytes_;
  std::size_t objectsEnd_ = 0;
  unsigned offsetBytes_ = 1;
  unsigned refBytes_ = 1;
  std::vector<std::uint64_t> offsets_;
  std::vector<bool> inProgress_;
  std::size_t values_ = 0;
};

}  // namespace

kit::Result<std::string> write(const kit::Value& value) { return Writer().run(value); }

kit::Result<kit::Value> read(std::string_view bytes) { return Reader(bytes).run(); }

}  // namespace wechat::plist
