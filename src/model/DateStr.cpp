/*
 * Turns service times and plain dates into display texts, weekdays and comparisons with today.
 * Each ICU call goes through a formatter built afresh by makeFormat, so no state is shared between
 * calls. Failed parses travel as an empty optional up to the public functions, which replace them
 * with 0. Some functions skip parsing and cut or compare the text by position, which relies on the
 * fixed-width, zero-padded layout.
 */
#include "model/DateStr.h"

#include "kit/Clock.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace DateStr {
namespace {

// Fixed-format dates are parsed and written the same way whatever the user's language.
std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern, const char* zone) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) return nullptr;
  // Strict parsing rejects impossible dates such as "2024-02-30" instead of rolling them over into
  // March.
  format->setLenient(false);
  // The formatter takes ownership of the zone object. A null zone name means the device's zone.
  format->adoptTimeZone(zone ? icu::TimeZone::createTimeZone(zone) : icu::TimeZone::createDefault());
  return format;
}

// ICU dates count milliseconds as a double, the clock gives seconds.
UDate nowMillis() { return kit::secondsSince1970() * 1000.0; }

std::string format(std::string_view pattern, const char* zone, UDate when) {
  auto formatter = makeFormat(pattern, zone);
  if (!formatter) return {};
  icu::UnicodeString text;
  formatter->format(when, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<UDate> parse(std::string_view text, std::string_view pattern, const char* zone) {
  auto formatter = makeFormat(pattern, zone);
  if (!formatter) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const UDate when = formatter->parse(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
  if (U_FAILURE(status)) return std::nullopt;
  return when;
}

// The text is read as Shanghai time, eight hours ahead of UTC, so "1970-01-01 08:00:00" gives 0.
std::optional<long long> serviceSeconds(std::string_view serviceTime) {
  auto when = parse(serviceTime, kServiceTimeFormat, kServiceTimeZone);
  if (!when) return std::nullopt;
  return static_cast<long long>(*when / 1000.0);
}

// The check on from is needed because substr throws when the start lies past the end; a text that
// is too short gives an empty or shortened piece instead. The end is exclusive and must not be
// below from.
std::string_view charactersBetween(std::string_view text, std::size_t from, std::size_t to) {
  if (from >= text.size()) return {};
  return text.substr(from, to - from);
}

std::string withoutOneLeadingZero(std::string_view part) {
  if (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
  return std::string(part);
}

}  // namespace

std::string dateTimeNow(std::string_view pattern) { return format(pattern, nullptr, nowMillis()); }

std::string getTimeOfNow() { return dateTimeNow(kServiceTimeFormat); }

std::string serviceTimeNow() { return format(kServiceTimeFormat, kServiceTimeZone, nowMillis()); }

std::string getTimeStamp(std::string_view serviceTime) {
  return std::to_string(serviceSeconds(serviceTime).value_or(0));
}

// The steps measure elapsed seconds, not calendar days: 60 gives "60秒前", 61 gives "1分前", 3600
// gives "60分前" and 86400 gives "24小时前". From there up to 172800 seconds it is "昨天", and up to
// 259200 "前天". A time in the future falls into the first case.
std::string getTimeSinceNow(std::string_view serviceTime) {
  // An unreadable time counts as 1970, so with a present-day clock it falls through to the last
  // return, which hands back the text up to its first space.
  const long long then = serviceSeconds(serviceTime).value_or(0);
  const long long d = kit::wholeSecondsSince1970() - then;
  char text[32];
  if (d < 1) return "1秒前";
  if (d <= 60) {
    std::snprintf(text, sizeof text, "%lld秒前", d);
    return text;
  }
  if (d <= 3600) {
    std::snprintf(text, sizeof text, "%lld分前", d / 60);
    return text;
  }
  if (d <= 86400) {
    std::snprintf(text, sizeof text, "%lld小时前", d / 3600);
    return text;
  }
  if (d < 172801) return "昨天";
  if (d < 259201) return "前天";
  return std::string(serviceTime.substr(0, serviceTime.find(' ')));
}

std::string getTimeInBlog(std::string_view serviceTime) {
  const std::string today = format("yyyy-MM-dd", kServiceTimeZone, nowMillis());
  const auto year = serviceTime.substr(0, 4);
  const auto month = charactersBetween(serviceTime, 5, 7);
  const auto day = charactersBetween(serviceTime, 8, 10);
  // Years compare correctly as text because they have four digits. For "2023-03-05 14:30:00" in a
  // later year, positions 5 to 16 give "03-05 14:30".
  if (year < std::string_view(today).substr(0, 4)) return std::string(charactersBetween(serviceTime, 5, 16));
  if (month >= std::string_view(today).substr(5, 2) && day >= std::string_view(today).substr(8, 2)) {
    return std::string(charactersBetween(serviceTime, 11, 16));
  }
  return std::string(charactersBetween(serviceTime, 5, 16));
}

std::string getDateStr(int year, int month, int day) {
  // Three ints of at most 11 characters, two dashes and the terminator need 36 bytes, so the
  // buffer holds even extreme values. The numbers are not checked against a calendar.
  char text[48];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", year, month, day);
  return text;
}

std::string getMonthAndDayStr(std::string_view date) {
  const auto firstDash = date.find('-');
  // Without a first dash the second search must be skipped: npos + 1 wraps to 0 and would search
  // from the start again.
  const auto secondDash = firstDash == std::string_view::npos ? firstDash : date.find('-', firstDash + 1);
  if (secondDash == std::string_view::npos) return {};
  const auto month = date.substr(firstDash + 1, secondDash - firstDash - 1);
  // The day is everything after the second dash, so the input must be a bare date: "2024-03-05"
  // gives "3月5日".
  const auto day = date.substr(secondDash + 1);
  return withoutOneLeadingZero(month) + "月" + withoutOneLeadingZero(day) + "日";
}

int weekday(std::string_view date) {
  auto when = parse(date, "yyyy-MM-dd", nullptr);
  if (!when) return 0;
  UErrorCode status = U_ZERO_ERROR;
  // The calendar uses the same device zone as the parse above. With different zones, midnight in
  // one could fall on the neighbouring day in the other.
  icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), status);
  calendar.setTime(*when, status);
  const int32_t day = calendar.get(UCAL_DAY_OF_WEEK, status);
  // ICU calls do nothing once status holds an error, so one check at the end covers them all. ICU
  // numbers Sunday as 1, so "2024-03-05", a Tuesday, gives 3.
  return U_FAILURE(status) ? 0 : day;
}

std::string englishWeekday(int day) {
  static const char* const kNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  return day >= 1 && day <= 7 ? kNames[day - 1] : "";
}

std::string chineseWeekday(int day) {
  static const char* const kNames[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  return day >= 1 && day <= 7 ? kNames[day - 1] : "";
}

// The whole text must equal today's date, so a date followed by a time never matches.
bool isToday(std::string_view date) { return date == format("yyyy-MM-dd", kServiceTimeZone, nowMillis()); }

// Text order equals date order for zero-padded "yyyy-MM-dd". Pass a bare date: with a time
// appended, today's date would sort after today and count as future.
bool isFuture(std::string_view date) { return date > format("yyyy-MM-dd", kServiceTimeZone, nowMillis()); }

}  // namespace DateStr
