#pragma once
// Turns a recipe list reply of the recipe service into CookItem records.
//
// The reply is <xml><result>0000</result><total>N</total><cookbook>...</cookbook>...</xml>.
// Codes: 0 success, -1 result other than "0000" (or missing), -2 malformed XML or failed query,
// -3 (list screens only) empty reply. On failure the array keeps what it held before.

#include "model/CookItem.h"

#include <string_view>
#include <vector>

namespace RecipeListReply {

constexpr int kSuccess = 0;
constexpr int kResultNotOk = -1;
constexpr int kMalformed = -2;
constexpr int kEmptyReply = -3;

// The home screen's form: skips records with an empty cb-id and sets total to the array's size
// after appending (the reply's total element is not read).
int parseResourceXml(std::string_view reply, std::vector<CookItem>& array, int& total);

// The list screens' form: empty text gives -3, every record is appended, and total is taken from
// the reply's total element when that holds a value of 0 or more (else left as it was).
int parseBlogList(std::string_view reply, std::vector<CookItem>& array, int& total);

}  // namespace RecipeListReply
