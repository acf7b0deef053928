#pragma once
// The rows of the search screen's list: a keyword with its date (history and tips), the clear-all
// row, the status row ("暂无记录" or empty) and the load-more row of the tips.

#include <memory>
#include <string>

#include "kit/ui/TableView.h"

namespace SearchListCells {

inline constexpr int kKeywordLabelTag = 1;
inline constexpr int kDateLabelTag = 2;

// A 44-point row: the text (font 16, grey, at x 10; centred when `centred`), the date (font 11 at
// x 250), a bottom line and a light grey selected background.
std::shared_ptr<kit::TableViewCell> searchModeTableViewCell(kit::TableView& table, const std::string& identifier,
                                                            const std::string& text, const std::string& date,
                                                            bool centred = false);
// A row of the list's height with one centred grey text (font 14).
std::shared_ptr<kit::TableViewCell> cellForDataStatus(kit::TableView& table, const std::string& text, double height);
// The load-more row: "正在载入" with its spinner running while loading; else "加载失败，点击重试" when
// the last further tips could not be had (a tap asks again), or `idleTitle`.
std::shared_ptr<kit::TableViewCell> cellForMore(kit::TableView& table, bool loading, bool failed,
                                                const std::string& idleTitle);

}  // namespace SearchListCells
