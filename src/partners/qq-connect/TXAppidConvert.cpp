/*
 * Turns either form of an application id into both forms and keeps the result in one process-wide
 * state. The text is classified first, then its partner is looked up in a table that is read once;
 * an id without a row keeps the same number in both forms. The class at the end wraps the C-style
 * functions, refuses texts with an embedded NUL and returns nothing instead of empty text. A new
 * conversion overwrites the last one, so read the ids before converting another.
 */
#include "partners/qq-connect/TXAppidConvert.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "kit/Log.h"
#include "kit/Paths.h"

namespace {

constexpr const char* kTableFile = "qq-appid-table.txt";

// Twelve bytes hold the longest results: 0xFFFFFFFF prints as ten decimal digits, "QQ" plus eight
// hex digits is also ten characters, and both need a closing NUL.
struct State {
  char connection[12] = {};
  char mqq[12] = {};
};

State& state() {
  static State s;
  return s;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A file row: "QQ" + eight hex digits, then a connection id of at most nine digits.
std::optional<CTXAppidRow> parseRow(const std::string& line) {
  std::istringstream in(line);
  std::string mqq, connection;
  if (!(in >> mqq >> connection)) return std::nullopt;
  std::string rest;
  if (in >> rest) return std::nullopt;
  if (!CTXAppidConvert::IsMQQAppId(mqq.c_str()) || connection.empty() ||
      !CTXAppidConvert::IsConnectionAppId(connection.c_str()))
    return std::nullopt;
  // Skips the two letters: "QQ4142A106" is read from "4142A106". Eight hex digits and nine decimal
  // digits both fit in 32 bits.
  const auto hex = static_cast<std::uint32_t>(std::strtoul(mqq.c_str() + 2, nullptr, 16));
  const auto number = static_cast<std::uint32_t>(std::strtoul(connection.c_str(), nullptr, 10));
  if (hex == 0 || number == 0) return std::nullopt;  // (0, 0) ends the table
  return CTXAppidRow{hex, number};
}

std::vector<CTXAppidRow> loadTable() {
  std::vector<CTXAppidRow> rows = {{0x25397024u, 100393032u}, {0x4142A106u, 100393105u}};
  std::ifstream file(kit::Paths::resource(kTableFile));
  std::string line;
  int lineNumber = 0;
  while (file && std::getline(file, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    auto row = parseRow(line);
    // A row clashes when either of its ids is already present, because InitWithAppId searches in
    // both directions and takes the first match. Earlier rows win, so the file cannot replace a
    // built-in pair.
    const bool clash = row && std::any_of(rows.begin(), rows.end(), [&](const CTXAppidRow& r) {
                         return r.mqqAppId == row->mqqAppId || r.connectionAppId == row->connectionAppId;
                       });
    if (!row || clash) {
      kit::log(kit::LogLevel::Warning, "%s line %d is no new id pair; skipped", kTableFile, lineNumber);
      continue;
    }
    rows.push_back(*row);
  }
  // The lookups stop at a zero id. parseRow refuses zeros, so no file row can end the search
  // early.
  rows.push_back({0, 0});
  return rows;
}

}  // namespace

namespace CTXAppidConvert {

int IsConnectionAppId(const char* text) {
  if (!text) return 0;
  const std::size_t length = std::strlen(text);
  if (length > 9) return 0;
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] < '0' || text[i] > '9') return 0;
  return 1;
}

int IsMQQAppId(const char* text) {
  if (!text || std::strlen(text) != 10 || text[0] != 'Q' || text[1] != 'Q') return 0;
  for (int i = 2; i < 10; ++i)
    if (!isHexDigit(text[i])) return 0;
  return 1;
}

std::span<const CTXAppidRow> GetAppIdTable() {
  static const std::vector<CTXAppidRow> arAppIdTable = loadTable();
  return arAppIdTable;
}

int InitWithAppId(const char* text) {
  State& s = state();
  // Clearing comes first, so a text of neither form leaves both ids empty, which the getters below
  // read as "no conversion".
  s = State{};
  std::uint32_t number = 0;
  std::uint32_t hex = 0;
  if (IsConnectionAppId(text)) {
    number = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));  // "" reads as 0
    // Without a row the number serves for both: "255" gives "QQ000000FF", while the listed
    // "100393105" gives "QQ4142A106".
    hex = number;
    for (const CTXAppidRow& row : GetAppIdTable()) {
      if (row.connectionAppId == 0) break;
      if (row.connectionAppId == number) {
        hex = row.mqqAppId;
        break;
      }
    }
  } else if (IsMQQAppId(text)) {
    hex = static_cast<std::uint32_t>(std::strtoul(text + 2, nullptr, 16));
    number = hex;
    for (const CTXAppidRow& row : GetAppIdTable()) {
      if (row.mqqAppId == 0) break;
      if (row.mqqAppId == hex) {
        number = row.connectionAppId;
        break;
      }
    }
  } else {
    return 0;
  }
  std::snprintf(s.connection, sizeof s.connection, "%u", number);
  std::snprintf(s.mqq, sizeof s.mqq, "QQ%08X", hex);
  return 1;
}

const char* connectionAppId() { return state().connection; }
const char* mqqAppId() { return state().mqq; }

}  // namespace CTXAppidConvert

bool TXAppidConvert::InitWithAppId(const std::string& appId) {
  // A text with a NUL inside is neither form.
  if (appId.find('\0') != std::string::npos) {
    // "x" has neither form, so this call just clears the state. Passing c_str() instead would
    // judge the text up to the NUL alone.
    CTXAppidConvert::InitWithAppId("x");
    return false;
  }
  return CTXAppidConvert::InitWithAppId(appId.c_str()) == 1;
}

std::optional<std::string> TXAppidConvert::GetConnectionAppId() {
  if (!*CTXAppidConvert::connectionAppId()) return std::nullopt;
  return std::string(CTXAppidConvert::connectionAppId());
}

std::optional<std::string> TXAppidConvert::GetMQQAppId() {
  // Testing the connection id is enough for both getters, since InitWithAppId fills both ids or
  // neither.
  if (!*CTXAppidConvert::connectionAppId()) return std::nullopt;
  return std::string(CTXAppidConvert::mqqAppId());
}
