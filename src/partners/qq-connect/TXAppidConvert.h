#pragma once
// The two ids of a QQ Connect application: the connection app id (decimal, up to nine digits) used
// by the Open API and the log-in, and the mobile-QQ app id ("QQ" and eight hexadecimal digits).
// Most applications use one number for both; the id table lists those whose ids differ: two known
// rows, then the rows of the package's data file "qq-appid-table.txt" (lines "QQxxxxxxxx <decimal>",
// "#" comments), if the package has one. One converter state per process (main thread).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct CTXAppidRow {
  std::uint32_t mqqAppId;  // the eight hexadecimal digits of "QQ%08X"
  std::uint32_t connectionAppId;
};

namespace CTXAppidConvert {

// 1 when the text has at most 9 characters, all decimal digits (the empty text counts); else 0.
int IsConnectionAppId(const char* text);
// 1 when the text is "QQ" followed by exactly eight hexadecimal digits; else 0.
int IsMQQAppId(const char* text);
// Converts either form; 1 on success, 0 (both ids cleared) when the text has neither form.
int InitWithAppId(const char* text);
// The rows, ending with the row (0, 0).
std::span<const CTXAppidRow> GetAppIdTable();
// The ids of the last successful conversion; empty texts when none.
const char* connectionAppId();
const char* mqqAppId();

}  // namespace CTXAppidConvert

class TXAppidConvert {
 public:
  static bool InitWithAppId(const std::string& appId);
  static std::optional<std::string> GetConnectionAppId();
  static std::optional<std::string> GetMQQAppId();
};
