#pragma once
// Reading what the service hands back to a log-in, outside input every byte: the open-id reply
// ("callback( {...} );") and the open-id API answer, the parameters of a redirect or browser reply,
// the script name a reply may ask the page to call, and the escaped texts of its answers (a nick).

#include <map>
#include <optional>
#include <string>

#include "kit/Value.h"

// The text inside a "callback( ... );" wrapper; a text shorter than 8 characters or without the
// wrapper as it is; none for a wrapper too short to hold anything.
std::optional<std::string> tencentUnwrapCallback(const std::string& text);
// The open id of an open-id reply body (wrapped or plain JSON); none when it has no usable one.
std::optional<std::string> tencentOpenIdOfReply(const std::string& body);
// The open id of an open-id API answer: its JSON object's "openid", else (an empty or no object)
// the one in its message text, wrapped or plain JSON; none when neither has a usable one.
std::optional<std::string> tencentOpenIdOfResponse(const kit::Value& json, const std::string& message);
// The service's text with "\\n" and the HTML escapes &#92; &#39; &quot; &lt; &gt; undone.
std::string tencentUnescapeHtml(std::string text);
// The parameters after "#", else after "?" (up to a "#"): split on "&" and "=", values unescaped.
std::map<std::string, std::string> tencentReplyParams(const std::string& url);
// A name a page may call: 1 to 128 of letters, digits, "_", "$" and ".".
bool tencentIsPlainScriptName(const std::string& name);
