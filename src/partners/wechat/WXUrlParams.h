#pragma once
// The query of an answer WeChat opens the app with, as a dictionary (apart from the API, so that the
// fuzz target reaches it alone).

#include <map>
#include <string>

// "a=1&b=x": the value runs from the first "=" to the next "=" or the end, escapes removed (a bad
// escape stays as written); a part without "=" has an empty value; a later key replaces an earlier one.
std::map<std::string, std::string> wxParseURLParams(const std::string& query);
