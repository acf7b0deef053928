/*
 * Cuts one parameter out of a URL by plain text search, without parsing the URL.
 */
#include "partners/sina/SinaWeiboUrl.h"

#include <algorithm>

#include "model/StringHelper.h"

std::optional<std::string> sinaParamValueFromUrl(std::string_view url, std::string name) {
  if (!name.ends_with('=')) name += '=';
  const auto at = url.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  if (at > 0) {
    const char before = url[at - 1];
    if (before != '#' && before != '&' && before != '?') return std::nullopt;
  }
  const auto start = at + name.size();
  // A missing "&" makes find return npos, which min turns into the end of the text.
  const auto end = std::min(url.find('&', start), url.size());
  return URLDecodedString(url.substr(start, end - start));
}
