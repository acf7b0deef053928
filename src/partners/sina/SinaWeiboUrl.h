#pragma once
// Reading a parameter out of a URL the Sina Weibo app or the open platform hands back (apart from the
// request, so that the fuzz target reaches it without the network code).

#include <optional>
#include <string>
#include <string_view>

// The value of `name` in the URL's text: the name (with "=") must start the text or follow "?",
// "#" or "&" at its first occurrence; the value runs to the next "&", percent escapes decoded (a
// bad escape stays as written). An empty value is present (""); nothing when the name is absent.
std::optional<std::string> sinaParamValueFromUrl(std::string_view url, std::string name);
