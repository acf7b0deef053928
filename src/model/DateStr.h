#pragma once
// Date texts for the screens. "Service time" is the format "yyyy-MM-dd HH:mm:ss" read in the time zone
// "Asia/Shanghai", as the maker's services send and expect it. "Now" is kit::Clock's, so tests can
// fix it. Formats use the date-pattern letters of ICU (yyyy, MM, dd, HH, mm, ss, ...).

#include <string>
#include <string_view>

namespace DateStr {

inline constexpr const char* kServiceTimeFormat = "yyyy-MM-dd HH:mm:ss";
inline constexpr const char* kServiceTimeZone = "Asia/Shanghai";

// Now in the given format, in the device's time zone.
std::string dateTimeNow(std::string_view format);
// Now as "yyyy-MM-dd HH:mm:ss", device time zone.
std::string getTimeOfNow();
// Now as "yyyy-MM-dd HH:mm:ss" in service time: how times are sent to the maker's services.
std::string serviceTimeNow();

// Seconds since 1970 of a service time, as decimal text ("0" when the text is not a service time).
std::string getTimeStamp(std::string_view serviceTime);
// "1秒前", "N秒前", "N分前", "N小时前", "昨天", "前天", or the text's date part for older times.
std::string getTimeSinceNow(std::string_view serviceTime);
// "HH:mm" or "MM-dd HH:mm" of a service time, by how it compares with today.
std::string getTimeInBlog(std::string_view serviceTime);

// "yyyy-MM-dd" from numbers, month and day with two digits.
std::string getDateStr(int year, int month, int day);
// "M月d日" from "yyyy-MM-dd" (one leading zero dropped from month and day); "" when malformed.
std::string getMonthAndDayStr(std::string_view date);

// Weekday of a "yyyy-MM-dd" date in the device's time zone: 1 Sunday .. 7 Saturday, 0 when malformed.
int weekday(std::string_view date);
std::string englishWeekday(int weekday);  // "SUN" .. "SAT", "" otherwise
std::string chineseWeekday(int weekday);  // "周日" .. "周六", "" otherwise

// Compared with today's date in service time.
bool isToday(std::string_view date);
bool isFuture(std::string_view date);

}  // namespace DateStr
